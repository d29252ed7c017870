// Composing and sending: 1,000 messages with a 200 KB attachment each built
// and stored in the outbox (mail file and index), then 1,000 plain messages
// sent through the local SMTP server on one connection by the send cycle.

#include "BenchSupport.h"

#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailkit/SmtpClient.h"
#include "send/Compose.h"
#include "send/Outbox.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace qm;
using namespace qm::bench;

namespace {

// Measures two outbox costs on a local test SMTP server, with kUser and kPassword as its only
// login. Profile builds a throwaway engine in a temporary folder with one account pointed at that
// server, and save() fills the composer state and stores one message in the Outbox. The first
// block saves n messages, each with a 200 KB attachment, and reports messages per second, mail
// file megabytes per second and peak memory. The second stores n plain messages in a fresh
// profile, times SendOutbox, and then times the same count sent through SmtpClient alone for
// comparison.
const QString kUser = QStringLiteral("bench");
// The account stores this password scrambled, while the test server and the direct SmtpClient run
// get it in plain form.
const QString kPassword = QStringLiteral("bench-Pass");

// Members are destroyed in reverse order, so the composer, made from *engine, goes before the
// engine, and the engine goes before the prompts and the temporary folder it was given.
struct Profile {
    QTemporaryDir dir;
    test::ScriptedPrompts prompts;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Composer> composer;

    explicit Profile(int smtpPort) {
        engine = std::make_unique<Engine>(test::profileFoldersIn(dir.path()), prompts);
        engine->LoadMailbox();
        engine->profile.ConfirmSaveSent = false;
        engine->profile.JunkAddSendTo = false;
        TAccount& a = engine->profile.Accounts.append();
        a.Account = QStringLiteral("Bench");
        a.Name = QStringLiteral("Bench Sender");
        a.Address = QStringLiteral("bench@home.example");
        a.ServerType = QStringLiteral("POP3");
        a.SMTPServer = QStringLiteral("127.0.0.1");
        a.SMTPPort = smtpPort;
        a.SMTPLogin = true;
        a.SMTPUserName = kUser;
        a.SMTPPassword = ScramblePassword(kPassword);
        composer = std::make_unique<Composer>(*engine);
        // FromEntriesFor reads the profile after the account is appended, so there is at least one
        // entry and index 0 is valid.
        composer->state.FromEntries = FromEntriesFor(engine->profile);
        composer->state.From = composer->state.FromEntries[0];
    }

    bool save(int i, const QStringList& attachments) {
        ComposeState& s = composer->state;
        // Recipients cycle through 50 addresses, so message 123 goes to friend23.
        s.To = QStringLiteral("friend%1@else.example").arg(i % 50);
        s.Subject = QStringLiteral("Message %1").arg(i);
        s.Body = QStringLiteral("Hello,\r\n\r\nthe figures of week %1 are attached.\r\n").arg(i);
        s.Attachments = attachments;
        s.SaveTarget = keys::Outbox;
        // The && stops at a failed ResolveRecipients, so SaveMessage is not attempted and save
        // returns false either way.
        return composer->ResolveRecipients() && composer->SaveMessage();
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An optional first argument replaces the default count of 1000 messages.
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    test::TestServers servers;
    servers.startSmtp();
    servers.addSmtpUser(kUser, kPassword);

    // 1. Building and storing with a 200 KB attachment each.
    {
        Profile p(servers.smtpPort());
        const QString attachment = p.dir.filePath(QStringLiteral("figures.bin"));
        QByteArray data(200 * 1024, Qt::Uninitialized);
        // A fixed seed writes the same 200 KB of bytes on every run, and the loop overwrites the
        // whole uninitialised buffer.
        QRandomGenerator gen(7);
        for (char& c : data) {
            c = static_cast<char>(gen.generate());
        }
        QFile f(attachment);
        // A short write counts as failure, so the benchmark never measures a truncated attachment.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(attachment));
            return 1;
        }
        f.close();
        // The baseline and the peak reset come after the attachment file is written, so the
        // reported peak covers only the saving loop.
        const long base = statusKb("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) {
            if (!p.save(i, {attachment})) {
                std::fprintf(stderr, "save %d failed: %s\n", i,
                             qPrintable(p.prompts.log.join(QLatin1Char('\n'))));
                return 1;
            }
        }
        const double s = seconds(t);
        // The mail file size divided by the elapsed time gives the MB/s figure.
        const double mb = QFileInfo(p.engine->mailFilePath()).size() / 1e6;
        std::printf("build and store, 200 KB attachment   %6d messages  %6.2f s  %7.0f messages/s  "
                    "%6.1f MB/s written  peak +%.1f MB\n",
                    n, s, n / s, mb / s, peakAboveMb(base));
    }

    // 2. Sending plain messages through the local SMTP server.
    {
        // A fresh Profile has its own temporary folder, so this outbox holds only plain messages.
        Profile p(servers.smtpPort());
        for (int i = 0; i < n; ++i) {
            if (!p.save(i, {})) {
                std::fprintf(stderr, "save %d failed\n", i);
                return 1;
            }
        }
        // Subtracting the earlier count leaves only the messages this cycle delivered.
        const qsizetype before = servers.smtpReceived().size();
        QElapsedTimer t;
        t.start();
        SendOutbox(*p.engine);
        const double s = seconds(t);
        const qsizetype sent = servers.smtpReceived().size() - before;
        std::printf("send cycle, plain messages, one SMTP connection  %6lld sent  %6.2f s  "
                    "%7.0f messages/s\n",
                    static_cast<long long>(sent), s, sent / s);

        // The SMTP client alone, the same messages on one connection: what
        // the cycle adds (reading back, the index saved after each).
        MailSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = servers.smtpPort();
        settings.userName = kUser;
        settings.password = kPassword;
        const QByteArray message = "From: bench@home.example\r\nTo: friend@else.example\r\n"
                                   "Subject: plain\r\n\r\nHello.\r\n";
        SmtpClient smtp;
        t.restart();
        smtp.open(settings, true);
        // All n copies go over the single connection opened above.
        for (int i = 0; i < n; ++i) {
            smtp.send(QStringLiteral("bench@home.example"), {QStringLiteral("friend@else.example")},
                      message);
        }
        smtp.close();
        const double raw = seconds(t);
        std::printf("SMTP client alone, same count, one connection     %6d sent  %6.2f s  "
                    "%7.0f messages/s\n",
                    n, raw, n / raw);
    }
    return 0;
}
