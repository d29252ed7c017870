// The account setup dialog driven with real clicks and keys under a real
// event loop: the presets and page states of the server types, the refused
// comma, the Test against the harness's dovecot, and an account saved to
// "profile.dat" that a check-mail run then downloads with.

#include "support/ModalAnswer.h"
#include "ui/TfmAcctSetup.h"

#include "core/Engine.h"
#include "harness/TestServers.h"
#include "mailkit/CertificateCheck.h"
#include "mailkit/MailKit.h"
#include "receive/CheckMail.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace qm;
using qm::test::ScriptedPrompts;
using qm::test::TempFolder;
using qm::test::TestServers;

// Readable failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QString kPassword = QStringLiteral("window-Pass3");

// A check box takes clicks on its box and text only, and layouts stretch
// it wider than those: it is clicked on its box.
void click(QWidget* w) {
    QPoint at = w->rect().center();
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

void activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Replaces the text of a field as a user does: click, select all, type.
void retype(QLineEdit* field, const QString& text) {
    click(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Delete);
    } else {
        QTest::keyClicks(field, text);
    }
}

// Runs `steps` in the modal window once it is up and has the focus.
void inModal(std::function<void(QDialog*)> steps) {
    qm::test::answerNextModal<QDialog>([steps = std::move(steps)](QDialog* dialog) {
        activate(dialog);
        steps(dialog);
    });
}

// Also notes the state of the window while a Test waits for the answer to a
// certificate question.
class WindowPrompts : public ScriptedPrompts {
public:
    std::function<void()> duringCertificate;
    bool acceptCertificate(const CertificateQuestion& q) override {
        if (duringCertificate) {
            duringCertificate();
        }
        return ScriptedPrompts::acceptCertificate(q);
    }
};

class AccountWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initializeMailKit();
        servers = new TestServers;
        servers->startDovecot();
    }
    static void TearDownTestSuite() {
        delete servers;
        servers = nullptr;
    }
    void SetUp() override { AcceptedCertificates::clear(); }

    void open(const QString& name = QString()) {
        w.FormShow(name);
        w.show();
        activate(&w);
    }
    void page(int index) {
        QTabBar* bar = w.pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        ASSERT_EQ(w.pages->currentIndex(), index);
    }
    // Picks a server type with the keyboard, from the top of the list.
    void chooseType(int index) {
        page(1);
        w.rcServerType->setFocus();
        QTest::keyClick(w.rcServerType, Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(w.rcServerType, Qt::Key_Down);
        }
        ASSERT_EQ(w.rcServerType->currentIndex(), index);
    }
    TtwProfile savedProfile() const {
        TtwProfile p;
        loadProfileFile(p, e.profilePath());
        return p;
    }

    static TestServers* servers;
    TempFolder dir;
    WindowPrompts prompts;
    Engine e{qm::test::profileFoldersIn(dir.path()), prompts};
    TfmAcctSetup w{e};
};
TestServers* AccountWindow::servers = nullptr;

TEST_F(AccountWindow, ServerTypesFillTheirPresetsAndSwitchThePages) {
    open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Account Setup"));
    EXPECT_EQ(w.pages->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), w.ieAccount);
    EXPECT_EQ(w.btnTest->text(), QStringLiteral("Test"));
    EXPECT_FALSE(w.rlNote->isVisibleTo(&w));
    // No keyring here: the user is told the password is only obscured.
    EXPECT_TRUE(w.rlStorage->text().contains(QStringLiteral("not encrypted")));

    chooseType(stGMail);
    EXPECT_EQ(w.reServer->text(), QStringLiteral("imap.gmail.com"));
    EXPECT_EQ(w.rePort->text(), QStringLiteral("993"));
    EXPECT_EQ(w.rlDefault->text(), QStringLiteral("Default : 993"));
    EXPECT_TRUE(w.rcUseTLS->isChecked());
    EXPECT_TRUE(w.rlNote->isVisible());
    EXPECT_TRUE(w.rlNote->text().contains(QStringLiteral("app password")));
    EXPECT_TRUE(w.pages->isTabEnabled(2));
    page(2);
    EXPECT_EQ(w.seServer->text(), QStringLiteral("smtp.gmail.com"));
    EXPECT_EQ(w.sePort->text(), QStringLiteral("465"));
    EXPECT_EQ(w.slDefault->text(), QStringLiteral("Default : 465"));
    EXPECT_TRUE(w.scUseTLS->isChecked());
    EXPECT_TRUE(w.scLogin->isChecked());
    EXPECT_TRUE(w.scUsePOP->isChecked());
    EXPECT_TRUE(w.scUsePOP->isEnabled());
    EXPECT_TRUE(w.seUserName->text().isEmpty());
    EXPECT_FALSE(w.seUserName->isEnabled());
    EXPECT_FALSE(w.slPassword->isEnabled());
    // Unticking "Use POP3 login" opens the sending login.
    click(w.scUsePOP);
    EXPECT_TRUE(w.seUserName->isEnabled());
    EXPECT_TRUE(w.sePassword->isEnabled());
    EXPECT_TRUE(w.scRemember->isEnabled());

    // The port hint follows the port: the old POP3 port is POP3's.
    page(1);
    retype(w.rePort, QStringLiteral("995"));
    EXPECT_EQ(w.rlDefault->text(), QStringLiteral("Default : 995"));

    for (const int type : {int(stHotMail), int(stHttp)}) {
        chooseType(type);
        EXPECT_FALSE(w.pages->isTabEnabled(2));
        EXPECT_FALSE(w.rePort->isEnabled());
        EXPECT_EQ(w.rePort->text(), QStringLiteral("110"));
        EXPECT_EQ(w.rlDefault->text(), QStringLiteral("Default : Not Used"));
        EXPECT_FALSE(w.rcUseTLS->isChecked());
        EXPECT_EQ(w.rlNote->isVisible(), type == stHotMail);
    }
    EXPECT_TRUE(w.reServer->text().isEmpty());

    // The size field follows its check box.
    EXPECT_FALSE(w.reKB->isEnabled());
    click(w.rcLeaveLarge);
    EXPECT_TRUE(w.reKB->isEnabled());
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(AccountWindow, CommasAndLettersAreRefusedWhereTheyDoNotBelong) {
    open();
    QTest::keyClicks(w.ieAccount, QStringLiteral("Ho,me"));
    EXPECT_EQ(w.ieAccount->text(), QStringLiteral("Home"));
    QApplication::clipboard()->setText(QStringLiteral("Work, Home"));
    QTest::keyClick(w.ieAccount, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.ieAccount->text(), QStringLiteral("Home"));
    QApplication::clipboard()->setText(QStringLiteral(" 2"));
    QTest::keyClick(w.ieAccount, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.ieAccount->text(), QStringLiteral("Home 2"));

    page(1);
    retype(w.rePort, QStringLiteral("1x1-0"));
    EXPECT_EQ(w.rePort->text(), QStringLiteral("110"));
    page(2);
    retype(w.sePort, QStringLiteral("smtp25"));
    EXPECT_EQ(w.sePort->text(), QStringLiteral("25"));
}

TEST_F(AccountWindow, TestLogsInWithTheTypedSettingsAndKeepsTheWindowAlive) {
    servers->addUser(QStringLiteral("tester"), kPassword);
    open();
    QTest::keyClicks(w.ieAccount, QStringLiteral("Home"));
    page(1);
    QTest::keyClicks(w.reServer, QStringLiteral("127.0.0.1"));
    retype(w.rePort, QString::number(servers->pop3Port()));
    QTest::keyClicks(w.reUserName, QStringLiteral("tester"));
    QTest::keyClicks(w.rePassword, QStringLiteral("bad-Secret1"));
    click(w.btnTest);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_FALSE(prompts.log[0].contains(QStringLiteral("bad-Secret1")));

    // With TLS the harness's own certificate is asked about; meanwhile the
    // window waits with a busy cursor and offers neither Test nor Save.
    prompts.log.clear();
    retype(w.rePassword, kPassword);
    // Unticked, the window says what travels unprotected.
    EXPECT_TRUE(w.rlPlain->isVisible());
    EXPECT_TRUE(w.rlPlain->text().contains(QStringLiteral("unencrypted")));
    click(w.rcUseTLS);
    EXPECT_FALSE(w.rlPlain->isVisible());
    bool checked = false;
    prompts.duringCertificate = [&] {
        checked = true;
        EXPECT_FALSE(w.btnTest->isEnabled());
        EXPECT_FALSE(w.btnSave->isEnabled());
        EXPECT_TRUE(w.rlTesting->isVisible());
        EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
        w.reject(); // closing waits for the Test
        EXPECT_TRUE(w.isVisible());
    };
    prompts.certificateAnswers = {true};
    click(w.btnTest);
    EXPECT_TRUE(checked);
    EXPECT_EQ(prompts.log, (QStringList{QStringLiteral("certificate: 127.0.0.1"),
                                        QStringLiteral("information: Account configured "
                                                       "properly.\n\nThe connection is "
                                                       "encrypted (STARTTLS).")}));
    EXPECT_TRUE(w.btnTest->isEnabled());
    EXPECT_FALSE(w.rlTesting->isVisible());
    EXPECT_NE(w.cursor().shape(), Qt::WaitCursor);
    // The Test stored nothing.
    EXPECT_TRUE(e.profile.Accounts.isEmpty());

    // HotMail is not tried: the user is told why.
    prompts.log.clear();
    chooseType(stHotMail);
    click(w.btnTest);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(prompts.log[0], QStringLiteral("information: ") + w.rlNote->text());
}

TEST_F(AccountWindow, SavedAccountReachesTheProfileFileAndChecksMail) {
    const QString user = QStringLiteral("saver");
    servers->addUser(user, kPassword);
    servers->seed(user, {QByteArray("From: Ann <ann@example.org>\r\nTo: pat@example.org\r\n"
                                    "Subject: first mail\r\nMessage-ID: <s1@example.org>\r\n\r\n"
                                    "Hello, Pat.\r\n")});
    open();
    QTest::keyClicks(w.ieAccount, QStringLiteral("Home"));
    QTest::keyClicks(w.ieName, QStringLiteral("Pat Doe"));
    QTest::keyClicks(w.ieAddress, QStringLiteral("pat@example.org"));
    click(w.imSignature);
    QTest::keyClicks(w.imSignature, QStringLiteral("Pat"));
    QTest::keyClick(w.imSignature, Qt::Key_Return);
    QTest::keyClicks(w.imSignature, QStringLiteral("-- home"));

    page(1);
    QTest::keyClicks(w.reServer, QStringLiteral("127.0.0.1"));
    QTest::keyClicks(w.reUserName, QStringLiteral(" ") + user + QStringLiteral(" "));
    QTest::keyClicks(w.rePassword, kPassword);
    // Left empty, the receiving server is the trusted one, as the field shows.
    EXPECT_EQ(w.reAuthServer->placeholderText(), QStringLiteral("127.0.0.1"));
    QTest::keyClicks(w.reAuthServer, QStringLiteral(" mx.example.org "));
    // An empty port is refused and shown.
    retype(w.rePort, QString());
    page(0);
    click(w.btnSave);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral(
                  "error: The receiving port must be a whole number from 1 to 65535.")});
    EXPECT_EQ(w.pages->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w.rePort);
    EXPECT_FALSE(QFile::exists(e.profilePath()));

    QTest::keyClicks(w.rePort, QString::number(servers->pop3Port()));
    click(w.btnSave);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);

    const TtwProfile saved = savedProfile();
    ASSERT_EQ(saved.Accounts.size(), 1);
    const TAccount& a = saved.Accounts[0];
    EXPECT_EQ(a.Account, QStringLiteral("Home"));
    EXPECT_EQ(a.Name, QStringLiteral("Pat Doe"));
    EXPECT_EQ(a.Signature, QStringLiteral("Pat\r\n-- home\r\n"));
    EXPECT_EQ(a.ServerType, QStringLiteral("POP3"));
    EXPECT_EQ(a.Port, servers->pop3Port());
    EXPECT_EQ(a.UserName, user);
    EXPECT_EQ(a.Password, ScramblePassword(kPassword));
    EXPECT_TRUE(a.Active);
    EXPECT_EQ(a.SMTPPort, 25);
    EXPECT_EQ(a.TrustedAuthServer, QStringLiteral("mx.example.org"));
    // Its first check will offer to accept the people the user knows.
    EXPECT_TRUE(e.OfferKnownPeople);

    // A check with the account read back from the file downloads the mail.
    Engine checker(qm::test::profileFoldersIn(dir.path()), prompts);
    checker.loadProfile();
    checker.LoadMailbox();
    checker.LoadPermissions();
    checker.profile.JunkUsePerm = false;
    checker.profile.JunkSendNotice = false;
    mmCheckMailClick(checker);
    EXPECT_FALSE(checker.RetrievalFailed);
    ASSERT_EQ(checker.mailbox.MailItems.size(), 1);
    EXPECT_EQ(checker.mailbox.MailItems[0].F9, QStringLiteral("first mail"));
    EXPECT_EQ(checker.mailbox.MailItems[0].F6, QStringLiteral("Home"));
    EXPECT_EQ(servers->messageCount(user), 0);
}

TEST_F(AccountWindow, EditingAsksBeforeOverwritingAndCancelStoresNothing) {
    TAccount& home = e.profile.Accounts.append();
    home.Account = QStringLiteral("Home");
    home.ServerType = QStringLiteral("IMAP4");
    home.ServerIndex = stImap4;
    home.Port = 143;
    home.SMTPPort = 25;
    home.LeaveKB = 100;

    inModal([&](QDialog*) {
        EXPECT_EQ(w.ieAccount->text(), QStringLiteral("Home"));
        QTest::keyClicks(w.ieName, QStringLiteral("Pat"));
        click(w.btnCancel);
    });
    EXPECT_FALSE(w.edit(QStringLiteral("Home")));
    EXPECT_TRUE(e.profile.Accounts[0].Name.isEmpty());
    EXPECT_FALSE(QFile::exists(e.profilePath()));

    prompts.confirmations = {true};
    inModal([&](QDialog*) {
        // Nothing of the last opening remains.
        EXPECT_TRUE(w.ieName->text().isEmpty());
        EXPECT_EQ(w.rcServerType->currentText(), QStringLiteral("IMAP4"));
        QTest::keyClicks(w.ieName, QStringLiteral("Pat"));
        click(w.btnSave);
    });
    EXPECT_TRUE(w.edit(QStringLiteral("Home")));
    EXPECT_EQ(prompts.log,
              QStringList{QStringLiteral(
                  "confirm: This account already exists. Do you want to overwrite it?")});
    ASSERT_EQ(savedProfile().Accounts.size(), 1);
    EXPECT_EQ(savedProfile().Accounts[0].Name, QStringLiteral("Pat"));
}

} // namespace
