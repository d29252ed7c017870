#pragma once

// What the sending tests share: the harness's SMTP and HTTPMail servers for
// the whole test program, a fresh profile per test, and accounts that send
// through those servers.

#include "RecordingView.h"
#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailkit/CertificateCheck.h"
#include "support/MailKitOnMainThread.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/StrictMessageCheck.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {

class SendingTest : public ::testing::Test {
protected:
    // The servers start with the SMTP logins `smtpUsers` (all with
    // `smtpPassword`) and the HTTPMail user `httpUser`.
    static void startServers(const QStringList& smtpUsers, const QString& smtpPassword,
                             const QString& httpUser, const QString& httpPassword) {
        servers = new TestServers;
        servers->startSmtp();
        for (const QString& user : smtpUsers) {
            servers->addSmtpUser(user, smtpPassword);
        }
        servers->startHttpMail();
        servers->addHttpMailUser(httpUser, httpPassword);
        s_httpUser = httpUser;
        setUpMailKitOnMainThread(servers->smtpPort());
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }

    // Every message a test sent is read by the independent strict parser.
    void TearDown() override {
        QList<CheckedMessage> sent;
        for (const ReceivedMail& mail : received()) {
            sent << CheckedMessage{mail.data, mail.smtpUtf8};
        }
        for (const QByteArray& posted : httpSent()) {
            // The service keeps the envelope lines before the message.
            sent << CheckedMessage{posted.mid(posted.indexOf("\r\n\r\n") + 4)};
        }
        const QStringList faults = strictMessageFaults(sent);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    void SetUp() override {
        AcceptedCertificates::clear();
        before = servers->smtpReceived().size();
        httpBefore = servers->httpMailSent(s_httpUser).size();
        e = std::make_unique<Engine>(profileFoldersIn(dir.path()), prompts);
        e->attachView(&view);
    }

    // An account of type POP3 sending through the SMTP server, logging in
    // as `smtpUser`.
    TAccount& smtpAccount(const QString& name, const QString& address, const QString& smtpUser,
                          const QString& smtpPassword) {
        TAccount& a = e->profile.Accounts.append();
        a.Account = name;
        a.Name = name + QStringLiteral(" Owner");
        a.Address = address;
        a.ServerType = QStringLiteral("POP3");
        a.UserName = QStringLiteral("pop-user");
        a.Password = ScramblePassword(QStringLiteral("pop-pass"));
        a.SMTPServer = QStringLiteral("127.0.0.1");
        a.SMTPPort = servers->smtpPort();
        a.SMTPLogin = true;
        a.SMTPUserName = smtpUser;
        a.SMTPPassword = ScramblePassword(smtpPassword);
        return a;
    }
    // An account of `serverType` ("HTTP" or "HotMail") at the HTTPMail
    // server, logging in with `password`.
    TAccount& webAccount(const QString& serverType, const QString& password) {
        TAccount& a = e->profile.Accounts.append();
        a.Account = QStringLiteral("Web");
        a.ServerType = serverType;
        a.Server = servers->httpMailUrl();
        a.UserName = s_httpUser;
        a.Password = ScramblePassword(password);
        return a;
    }

    QList<ReceivedMail> received() const { return servers->smtpReceived().mid(before); }
    QList<QByteArray> httpSent() const { return servers->httpMailSent(s_httpUser).mid(httpBefore); }

    inline static TestServers* servers = nullptr;
    inline static QString s_httpUser;
    qsizetype before = 0;
    qsizetype httpBefore = 0;
    TempFolder dir;
    ScriptedPrompts prompts;
    RecordingView view;
    std::unique_ptr<Engine> e;
};

} // namespace qm::test
