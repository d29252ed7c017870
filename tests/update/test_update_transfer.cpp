// Downloads against real servers on 127.0.0.1: HTTP, HTTPS, FTP and a
// folder, and every way a transfer fails. A failed transfer never leaves a
// file under the target's name.

#include "UpdateServers.h"

#include "support/TempFolder.h"

#include "update/InetTransfer.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        m_payload.resize(100000);
        // Each byte is i * 7 % 251, so values stay below 251; byte 40, for example, is 280 % 251 =
        // 29.
        for (int i = 0; i < m_payload.size(); ++i) {
            m_payload[i] = char(i * 7 % 251);
        }
        writeAll(site.file(QStringLiteral("update1.inf")), m_payload);
    }
    TransferResult get(const QString& address, TransferSettings s = {}) {
        // A fresh flag that is never set, and no progress callback.
        std::atomic<bool> cancel{false};
        return downloadFile(address, target(), s, {}, cancel);
    }
    QString target() const { return out.file(QStringLiteral("down/update1.inf")); }

    TempFolder site;
    TempFolder out;
    QByteArray m_payload;
};

} // namespace

TEST_F(Transfer, EachSchemeDeliversTheWholeFile) {
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    UpdateServer https(UpdateServer::Kind::Https, site.path());
    UpdateServer ftp(UpdateServer::Kind::Ftp, site.path());
    struct Row {
        const char* name;
        QString address;
        TransferSettings settings;
    };
    TransferSettings trusted;
    // Adding the test server's certificate as an extra authority lets HTTPS succeed here; the
    // self-signed row below fails without it.
    trusted.extraCaFile = https.certificatePath();
    TransferSettings login;
    login.user = QStringLiteral("ann");
    login.password = QStringLiteral("secret");
    TransferSettings sized;
    sized.expectedSize = m_payload.size();
    const Row rows[] = {
        {"http", http.url() + QStringLiteral("update1.inf"), {}},
        {"http, size known", http.url() + QStringLiteral("update1.inf"), sized},
        {"https, certificate trusted", https.url() + QStringLiteral("update1.inf"), trusted},
        {"ftp, passive, with login", ftp.url() + QStringLiteral("update1.inf"), login},
        {"file", QStringLiteral("file://") + site.file(QStringLiteral("update1.inf")), {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Removing the previous row's file makes the comparison below prove this row's download.
        QFile::remove(target());
        std::atomic<bool> cancel{false};
        qint64 lastDone = 0;
        qint64 lastTotal = 0;
        const TransferResult result = downloadFile(
            r.address, target(), r.settings,
            [&](qint64 done, qint64 total, qint64) {
                lastDone = done;
                lastTotal = total;
            },
            cancel);
        EXPECT_TRUE(result.ok()) << result.detail.toStdString();
        EXPECT_EQ(readAll(target()), m_payload);
        EXPECT_EQ(lastDone, m_payload.size());
        EXPECT_EQ(lastTotal, m_payload.size()); // from the server when not announced
    }
}

TEST_F(Transfer, FailuresAreNamedAndLeaveNoFile) {
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    UpdateServer https(UpdateServer::Kind::Https, site.path());
    UpdateServer ftp(UpdateServer::Kind::Ftp, site.path());
    QTcpServer closed; // a port nobody listens on any more
    // Listening and then closing again yields a local port that nothing answers on.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int deadPort = closed.serverPort();
    closed.close();

    TransferSettings ignoring; // what the settings ask is never done
    ignoring.internetOptions =
        bit(ioIgnoreCertificateInvalid) | bit(ioIgnoreCertificateDateInvalid);
    TransferSettings longer;
    // Ten bytes over or under the real 100000, so the server's file is shorter or longer than
    // announced.
    longer.expectedSize = m_payload.size() + 10;
    TransferSettings shorter;
    shorter.expectedSize = m_payload.size() - 10;
    TransferSettings limited; // an update description: no announced size, but a bound
    limited.sizeLimit = 1000;
    TransferSettings wrongLogin;
    wrongLogin.user = QStringLiteral("ann");
    wrongLogin.password = QStringLiteral("wrong");
    TransferSettings rightLogin;
    rightLogin.user = QStringLiteral("ann");
    rightLogin.password = QStringLiteral("secret");
    struct Row {
        const char* name;
        QString address;
        TransferSettings settings;
        TransferFailure failure;
    };
    const Row rows[] = {
        {"404", http.url() + QStringLiteral("missing.inf"), {}, TransferFailure::NotFound},
        {"dropped mid-file", http.url() + QStringLiteral("drop/update1.inf"), {},
         TransferFailure::ConnectionLost},
        {"shorter than announced", http.url() + QStringLiteral("update1.inf"), longer,
         TransferFailure::Incomplete},
        {"longer than announced", http.url() + QStringLiteral("update1.inf"), shorter,
         TransferFailure::Incomplete},
        {"longer than the description's bound", http.url() + QStringLiteral("update1.inf"),
         limited, TransferFailure::Incomplete},
        {"self-signed certificate", https.url() + QStringLiteral("update1.inf"), ignoring,
         TransferFailure::Certificate},
        {"host unreachable", QStringLiteral("http://127.0.0.1:%1/update1.inf").arg(deadPort), {},
         TransferFailure::HostUnreachable},
        {"ftp file missing", ftp.url() + QStringLiteral("missing.inf"),
         rightLogin,
         TransferFailure::NotFound},
        {"ftp login refused", ftp.url() + QStringLiteral("update1.inf"), wrongLogin,
         TransferFailure::Refused},
        {"missing local file", QStringLiteral("file://") + site.file(QStringLiteral("none")), {},
         TransferFailure::NotFound},
        {"not an address", QStringLiteral("gopher://127.0.0.1/x"), {},
         TransferFailure::BadAddress},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TransferResult result = get(r.address, r.settings);
        EXPECT_EQ(int(result.failure), int(r.failure)) << result.detail.toStdString();
        // Never more than was announced (or allowed) was taken in.
        const qint64 bound = r.settings.expectedSize > 0 ? r.settings.expectedSize
                                                         : r.settings.sizeLimit;
        if (bound > 0) {
            EXPECT_LE(result.bytes, bound);
        }
        EXPECT_FALSE(QFileInfo::exists(target()));
        // Neither the target nor its ".part" file remains after any failure.
        EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral(".part")));
    }
}

TEST_F(Transfer, CancelEndsTheTransferWithoutAFile) {
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    std::atomic<bool> cancel{false};
    int reports = 0;
    const TransferResult result = downloadFile(
        http.url() + QStringLiteral("update1.inf"), target(), {},
        [&](qint64, qint64, qint64) {
            ++reports;
            // Setting cancel on the first report means the transfer ends after at least one
            // report.
            cancel = true;
        },
        cancel);
    EXPECT_EQ(int(result.failure), int(TransferFailure::Cancelled));
    EXPECT_GE(reports, 1);
    EXPECT_FALSE(QFileInfo::exists(target()));
}

TEST_F(Transfer, LocalCopyInBlocks) {
    std::atomic<bool> cancel{false};
    int reports = 0;
    const TransferResult result =
        copyFileWithProgress(site.file(QStringLiteral("update1.inf")), target(),
                             [&](qint64, qint64, qint64) { ++reports; }, cancel);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(readAll(target()), m_payload);
    // 100000 bytes are 49152 + 49152 + 1696, so three blocks give three reports.
    EXPECT_EQ(reports, 3); // 100000 bytes in blocks of 49152
}
