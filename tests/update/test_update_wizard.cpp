// A check and an update against servers on 127.0.0.1, up to the start of
// the updater: every refusal shows its message and changes nothing.

#include "UpdateServers.h"

#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include "core/Folders.h"
#include "store/ObjectStream.h"
#include "update/InstallInfo.h"
#include "update/TtwPatchwell.h"
#include "update/UpdateSignature.h"
#include "update/UpdateWizard.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::test;

namespace {

// Runs a whole check and update against local servers, up to the point where the updater would
// start. SetUp puts an old program into the program folder and a newer program and a language file
// into the site folder. publish signs the site as it is and saves the description. component
// builds a TtwPatchwell that records the updater start and the program closing instead of doing
// them. Tests script the prompt answers, then compare the prompt log, the files in the data and
// program folders and the recorded start arguments; expectNothingChanged covers every refusal.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh key pair on each call, so rows that call SetUp again also get new keys.
        keys = makeUpdateKeyPair();
        writeAll(program.file(QStringLiteral("program")), "old program");
        QDir().mkpath(site.file(QStringLiteral("lang")));
        writeAll(site.file(QStringLiteral("program")), "new program");
        writeAll(site.file(QStringLiteral("lang/German.lng")), "[main]\n");
    }

    // Signs the site's files as they are now and writes the description.
    void publish(const QString& filePath, const QByteArray& secret) {
        TpwServer d;
        d.VersionNumber = QStringLiteral("1.13");
        d.VersionDate = QStringLiteral("2007-01-01 00:00:00");
        d.Protocol = QStringLiteral("http://");
        d.FilePath = filePath;
        d.UpgradeMsg = QStringLiteral("Faster.");
        QStringList hashes;
        for (const QString& name : {QStringLiteral("program"), QStringLiteral("lang/German.lng")}) {
            TServerFile& f = d.ServerFiles.append();
            f.FileName = name;
            f.FileSize = qint32(QFileInfo(site.file(name)).size());
            hashes << fileSha256(site.file(name));
        }
        signDescription(d, hashes, secret);
        // The description is saved under the name the component requests through URLFile.
        stream::SaveToFile(d, site.file(QStringLiteral("update1.inf")));
    }

    std::unique_ptr<TtwPatchwell> component(TpwProtocol protocol, const QString& hostPath) {
        UpdateEnvironment env;
        env.programFolder = program.path() + QStringLiteral("/");
        env.dataFolder = data.path() + QStringLiteral("/");
        env.programPath = program.file(QStringLiteral("program"));
        env.bookkeepingFile = data.file(QStringLiteral("update.ini"));
        // Only the public key goes to the component; the secret key stays with publish.
        env.publicKey = keys.first;
        env.folderWritable = isFolderWritable;
        // Records the updater and its arguments and reports a successful start without running
        // anything.
        env.startDetached = [this](const QString& updater, const QStringList& args) {
            started << updater << args;
            return true;
        };
        env.closeProgram = [this] { ++closed; };
        auto pw = std::make_unique<TtwPatchwell>(env, prompts);
        pw->checkTimer().stop();
        pw->URLFile = QStringLiteral("update1.inf");
        // This is older than the "1.13" that publish announces, so a check finds a newer version.
        pw->VersionNumber = QStringLiteral("1.12.68");
        pw->setURLProtocol(protocol);
        pw->setURLPath(hostPath);
        // With LogFile set, the component writes pw.log in the program folder, which the tests
        // read back.
        pw->LogFile = true;
        return pw;
    }

    // Nothing of the update is left, and the program is untouched.
    void expectNothingChanged(const TtwPatchwell& pw) {
        EXPECT_EQ(readAll(program.file(QStringLiteral("program"))), QByteArray("old program"));
        EXPECT_FALSE(QFileInfo::exists(pw.installInfoPath()));
        // The download folder under the data folder must hold no files.
        EXPECT_EQ(QDir(data.file(QStringLiteral("update"))).entryList(QDir::Files | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_FALSE(QFileInfo::exists(pw.updaterPath()));
        EXPECT_TRUE(started.isEmpty());
        EXPECT_EQ(closed, 0);
    }

    std::pair<QByteArray, QByteArray> keys;
    TempFolder program, data, site;
    ScriptedPrompts prompts;
    QStringList started;
    int closed = 0;
};

} // namespace

TEST_F(Wizard, NewVersionIsDownloadedVerifiedAndHandedToTheUpdater) {
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    publish(http.hostPath(), keys.second);
    auto pw = component(pHTTP, http.hostPath());
    pw->CreateBackup = true;
    prompts.confirmations = {true, true}; // upgrade, restart
    EXPECT_EQ(int(pw->wizard().Check()), int(CheckOutcome::Installing));
    ASSERT_EQ(prompts.log.size(), 2);
    EXPECT_TRUE(prompts.log[0].contains(QStringLiteral("A newer version of this software was released.\nFaster.\n")));
    EXPECT_EQ(prompts.log[1], QStringLiteral("confirm: The update downloaded successfully. Press OK to complete installation."));

    const QString temp = data.path() + QStringLiteral("/update/");
    const auto info = readInstallInfo(pw->installInfoPath());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, QStringLiteral("1.13"));
    // Each downloaded file in the data folder's update folder is paired with its place in the
    // program folder, in the description's file order.
    EXPECT_EQ(info->rest, (QStringList{temp + "program", program.file("program"),
                                       temp + "lang/German.lng", program.file("lang/German.lng")}));
    EXPECT_EQ(readAll(temp + QStringLiteral("program")), QByteArray("new program"));
    EXPECT_EQ(readAll(program.file(QStringLiteral("backup/program"))), QByteArray("old program"));
    // Only files already present get a backup; German.lng did not exist in the program folder.
    EXPECT_FALSE(QFileInfo::exists(program.file(QStringLiteral("backup/lang/German.lng"))));
    EXPECT_TRUE(QFileInfo(pw->updaterPath()).isExecutable());
    // The updater gets the program path and the information file, followed by five short
    // arguments.
    EXPECT_EQ(started, (QStringList{pw->updaterPath(), program.file("program"), pw->installInfoPath(),
                                    "0", "1", "1", "+", "+"}));
    // The program is asked to close exactly once.
    EXPECT_EQ(closed, 1);
    const QByteArray log = readAll(program.file(QStringLiteral("pw.log")));
    for (const char* line : {"New version found.", "Download of installation files completed successfully",
                             "Installation information file created successfully.",
                             "Launching updater.", "Closing application."}) {
        EXPECT_TRUE(log.contains(line)) << line;
    }
}

TEST_F(Wizard, RefusalsShowTheirMessageAndChangeNothing) {
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    UpdateServer https(UpdateServer::Kind::Https, site.path());
    const auto other = makeUpdateKeyPair();
    struct Row {
        const char* name;
        std::function<void()> arrange;
        TpwProtocol protocol;
        QString hostPath;
        std::deque<bool> answers;
        QString message;
    };
    const QString h = http.hostPath();
    const Row rows[] = {
        {"signed with another key", [&] { publish(h, other.second); }, pHTTP, h, {},
         QStringLiteral("error: ") + QString::fromUtf8(updateTexts::BadSignature)},
        {"file changed after signing",
         [&] {
             // "evil progra" has the same 11 bytes as "new program", so the size check passes and
             // only the hash differs, giving FileMismatch.
             publish(h, keys.second);
             writeAll(site.file(QStringLiteral("program")), "evil progra");
         },
         pHTTP, h, {true}, QStringLiteral("error: ") + QString::fromUtf8(updateTexts::FileMismatch).arg("program")},
        {"file truncated on the server",
         [&] {
             publish(h, keys.second);
             // Three bytes instead of the signed 11 give the Incomplete message filled with
             // "program", 3 and 11.
             writeAll(site.file(QStringLiteral("program")), "new");
         },
         pHTTP, h, {true},
         QStringLiteral("error: ") + QString::fromUtf8(updateTexts::Incomplete).arg("program").arg(3).arg(11)},
        {"file missing on the server",
         [&] {
             publish(h, keys.second);
             QFile::remove(site.file(QStringLiteral("lang/German.lng")));
         },
         pHTTP, h, {true},
         QStringLiteral("error: Error: 404 - File not found or inaccessible: lang/German.lng")},
        {"server drops mid-file", [&] { publish(h + QStringLiteral("drop/"), keys.second); }, pHTTP,
         h, {true},
         QStringLiteral("error: Connection with remote server lost. Restore connection and try again.\nprogram")},
        {"self-signed certificate", [&] { publish(https.hostPath(), keys.second); }, pHTTPS,
         https.hostPath(), {}, QStringLiteral("error: ") + QString::fromUtf8(updateTexts::Certificate).arg("")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // SetUp runs again for each row. It rewrites the program and site files an earlier row
        // changed and makes a new key pair, which the row's publish then uses.
        SetUp();
        r.arrange();
        auto pw = component(r.protocol, r.hostPath);
        pw->Port = 0;
        // Whatever the options say, a certificate error is never ignored.
        pw->InternetOptions |= bit(ioIgnoreCertificateInvalid) | bit(ioIgnoreCertificateDateInvalid);
        prompts.log.clear();
        // Rows refused at the signature or the certificate get no answers, since the refusal comes
        // before the upgrade prompt; the others answer that prompt and then fail during download.
        prompts.confirmations = r.answers;
        pw->CheckNow(true);
        ASSERT_FALSE(prompts.log.isEmpty());
        // For HTTPS only the first 60 characters are compared, since the expected text fills its
        // argument with nothing while the real message fills it in.
        if (r.protocol == pHTTPS) {
            EXPECT_TRUE(prompts.log.last().startsWith(r.message.left(60))) << prompts.log.last().toStdString();
        } else {
            EXPECT_EQ(prompts.log.last().toStdString(), r.message.toStdString());
        }
        // Every scripted answer was used.
        EXPECT_TRUE(prompts.confirmations.empty());
        expectNothingChanged(*pw);
    }
}

TEST_F(Wizard, NothingNewerIsSaidOnlyWhenAsked) {
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    publish(http.hostPath(), keys.second);
    auto pw = component(pHTTP, http.hostPath());
    // Equal to the announced version, so nothing is newer.
    pw->VersionNumber = QStringLiteral("1.13");
    // Without the request to report, finding nothing newer stays silent.
    pw->CheckNow(false);
    EXPECT_TRUE(prompts.log.isEmpty());
    pw->CheckNow(true);
    EXPECT_EQ(prompts.log, QStringList{"information: A newer version of this software was not found."});
    expectNothingChanged(*pw);
}

TEST_F(Wizard, ReadOnlyProgramFolderIsToldBeforeAnythingIsFetched) {
    // chattr +i makes the folder unwritable even for root; where it fails, the test is skipped.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), program.path()}) != 0) {
        GTEST_SKIP() << "this file system cannot make a folder immutable (chattr +i)";
    }
    // No server at all: the check must not even try to fetch.
    auto pw = component(pHTTP, QStringLiteral("127.0.0.1:1/"));
    pw->CheckNow(true);
    // The flag is cleared before the checks so the temporary folder can still be removed if an
    // expectation fails.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), program.path()});
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral("information: ") +
                                       QString::fromUtf8(updateTexts::SystemInstall)
                                           .arg(program.path() + QStringLiteral("/"))});
}

TEST_F(Wizard, DeclinedUpgradeDownloadsNothing) {
    UpdateServer http(UpdateServer::Kind::Http, site.path());
    publish(http.hostPath(), keys.second);
    auto pw = component(pHTTP, http.hostPath());
    // The single answer declines the upgrade prompt.
    prompts.confirmations = {false};
    EXPECT_EQ(int(pw->wizard().Check()), int(CheckOutcome::Declined));
    expectNothingChanged(*pw);
    // The log records the cancellation under the description's file name.
    EXPECT_TRUE(readAll(program.file(QStringLiteral("pw.log"))).contains("Update update1.inf cancelled by user."));
}
