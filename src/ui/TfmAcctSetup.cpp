/*
 * Builds and runs the account setup dialog: three tabs of fields over m_form, which holds an
 * account's values and the rules among them. Every translatable text goes through caption, which
 * shows its English fallback at once and keeps a setter that applyLanguage later feeds from the
 * language file. The values go round one loop: collect copies the widgets into m_form.edit(), then
 * a rule, save or login test runs on the form. showFields writes the fields back, and showStates
 * sets what is enabled, hinted and noted. m_showing keeps the signals that showFields sets off
 * from re-entering that loop, and FormShow runs before exec, as edit does.
 */
#include "TfmAcctSetup.h"

#include "Icons.h"
#include "PreviewHighlighter.h"

#include "core/AccountPasswords.h"
#include "core/Engine.h"
#include "receive/AccountCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

const char* const kButtons = "buttons";
const char* const kSection = kAccountSetupSection;

// Tab indices, matching the order in which the constructor adds the three pages; setTabText and
// the setTabEnabled call in showStates rely on this order.
enum Page { pgIdentity = 0, pgReceiving = 1, pgSending = 2 };

// Plain text, so a language file's text is shown as written and never read as markup; word wrap
// lets a long header fit the page width.
QLabel* header(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// A field for a number of at most `digits` digits, as wide as that many.
QLineEdit* numberEdit(QWidget* parent, const char* name, int digits) {
    QLineEdit* e = lineEdit(parent, name);
    // The validator accepts only a whole match, so 5 digits gives \d{0,5}: an empty field or 110
    // passes, while a letter or a sixth digit is refused as it is typed.
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), e));
    // Room for two more digits than allowed, plus the field's height for its frame and margins:
    // for 5 digits, the width of seven zeros.
    const int chars = e->fontMetrics().horizontalAdvance(QString(digits + 2, QLatin1Char('0')));
    e->setMaximumWidth(chars + e->sizeHint().height());
    return e;
}

// Writes only a changed text, so rewriting every field after each rule leaves alone the field the
// user is typing in, along with its cursor.
void setText(QLineEdit* e, const QString& text) {
    if (e->text() != text) {
        e->setText(text);
    }
}

// The same holds for the signature, where setPlainText would also clear the editor's undo history.
void setText(QPlainTextEdit* e, const QString& text) {
    if (e->toPlainText() != text) {
        e->setPlainText(text);
    }
}

} // namespace

TfmAcctSetup::TfmAcctSetup(Engine& engine, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_form(engine) {
    setObjectName(QStringLiteral("fmAcctSetup"));
    setModal(true);
    caption([this](const QString& t) { setWindowTitle(t); }, kSection, "form", "Account Setup");

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl1"));
    // Tabs start without text; the captions just below name them by their page index.
    pages->addTab(makeIdentityPage(), QString());
    pages->addTab(makeReceivingPage(), QString());
    pages->addTab(makeSendingPage(), QString());
    caption([this](const QString& t) { pages->setTabText(pgIdentity, t); }, kSection, "pagesheet1",
            "Identity");
    caption([this](const QString& t) { pages->setTabText(pgReceiving, t); }, kSection, "pagesheet2",
            "Receiving Mail");
    caption([this](const QString& t) { pages->setTabText(pgSending, t); }, kSection, "pagesheet3",
            "Sending Mail");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    btnSave = buttons->button(QDialogButtonBox::Save);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Save is the default button, so Enter in a field saves; Test opts out of being a default on
    // the receiving page.
    btnSave->setDefault(true);
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    caption([this](const QString& t) { btnSave->setText(t); }, kButtons, "save", "Save");
    caption([this](const QString& t) { btnCancel->setText(t); }, kButtons, "cancel", "Cancel");
    connect(btnSave, &QPushButton::clicked, this, &TfmAcctSetup::btnSaveClick);
    // Cancel goes through the overridden reject, which refuses while a login test runs.
    connect(btnCancel, &QPushButton::clicked, this, &TfmAcctSetup::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(buttons);
}

// The section, key and fallback are kept as bare pointers and read again on each applyLanguage, so
// they must last as long as the dialog; string literals and the named constants above do.
void TfmAcctSetup::caption(std::function<void(const QString&)> set, const char* section,
                           const char* key, const char* fallback) {
    set(QString::fromLatin1(fallback));
    m_captions.append({std::move(set), section, key, fallback});
}

// The key is also the label's object name.
QLabel* TfmAcctSetup::label(QWidget* parent, const char* key, const char* fallback) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(key));
    caption([l](const QString& t) { l->setText(t); }, kSection, key, fallback);
    return l;
}

// The object name doubles as the language key.
QCheckBox* TfmAcctSetup::checkBox(QWidget* parent, const char* name, const char* fallback) {
    auto* c = new QCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    caption([c](const QString& t) { c->setText(t); }, kSection, name, fallback);
    return c;
}

// Its text is the connection warning that applyLanguage sets; it is shown only while the matching
// TLS box is off.
QLabel* TfmAcctSetup::plainWarning(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QWidget* TfmAcctSetup::makeIdentityPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    QLabel* head = header(page);
    caption([head](const QString& t) { head->setText(t); }, kSection, "ilheader",
            "All accounts have an identity, which is the information other people see when "
            "receiving your email messages.");
    box->addWidget(head);

    auto* form = new QFormLayout;
    // The buddy makes the label's mnemonic move focus to its field.
    const auto row = [&](QWidget* field, const char* key, const char* fallback) {
        QLabel* l = label(page, key, fallback);
        l->setBuddy(field);
        form->addRow(l, field);
    };
    ieAccount = lineEdit(page, "ieAccount");
    // Account names are listed with commas between them: a comma is refused,
    // typed or pasted.
    ieAccount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,]*")), ieAccount));
    row(ieAccount, "ilAccount", "Account Name");
    ieName = lineEdit(page, "ieName");
    row(ieName, "ilName", "Your Name");
    ieAddress = lineEdit(page, "ieAddress");
    row(ieAddress, "ilAddress", "Email Address");
    ieReplyTo = lineEdit(page, "ieReplyTo");
    row(ieReplyTo, "ilReplyTo", "Reply-To");
    ieOrganization = lineEdit(page, "ieOrganization");
    row(ieOrganization, "ilOrganization", "Organization");
    imSignature = new QPlainTextEdit(page);
    imSignature->setObjectName(QStringLiteral("imSignature"));
    // Tab moves focus to the next widget instead of typing a tab into the signature.
    imSignature->setTabChangesFocus(true);
    new PreviewHighlighter(imSignature->document());
    row(imSignature, "ilSignature", "Signature");
    box->addLayout(form, 1);
    return page;
}

QWidget* TfmAcctSetup::makeReceivingPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    QLabel* head = header(page);
    caption([head](const QString& t) { head->setText(t); }, kSection, "rlHeader",
            "These settings are required to receive email messages.");
    box->addWidget(head);

    auto* form = new QFormLayout;
    const auto row = [&](QWidget* field, const char* key, const char* fallback) {
        QLabel* l = label(page, key, fallback);
        l->setBuddy(field);
        form->addRow(l, field);
    };
    rcServerType = new QComboBox(page);
    rcServerType->setObjectName(QStringLiteral("rcServerType"));
    // Items are added in index order, so the combo's index is the form's serverIndex, which
    // showFields selects and rcServerTypeChange passes back.
    for (int i = 0; i < kServerTypeCount; ++i) {
        rcServerType->addItem(serverTypeName(i));
    }
    row(rcServerType, "rlServerType", "Server Type");
    reServer = lineEdit(page, "reServer");
    row(reServer, "rlServer", "Server");

    rePort = numberEdit(page, "rePort", 5);
    // Its fallback text is replaced by the form's port hint, both in showStates and as the port is
    // typed.
    rlDefault = label(page, "rlDefault", "Default : 110");
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(rePort);
    portRow->addWidget(rlDefault, 1);
    QLabel* portLabel = label(page, "rlPort", "Port");
    portLabel->setBuddy(rePort);
    form->addRow(portLabel, portRow);

    reUserName = lineEdit(page, "reUserName");
    row(reUserName, "rlUserName", "User Name");
    rePassword = lineEdit(page, "rePassword");
    rePassword->setEchoMode(QLineEdit::Password);
    row(rePassword, "rlPassword", "Password");

    rcRemember = checkBox(page, "rcRemember", "Remember password");
    btnTest = new QPushButton(page);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    // Not an auto-default button, so Enter keeps going to Save.
    btnTest->setAutoDefault(false);
    btnTest->setIcon(themeIcon(QStringLiteral("mail-receive")));
    caption([this](const QString& t) { btnTest->setText(t); }, kButtons, "test", "Test");
    rlTesting = label(page, "rlTesting", "Testing the connection...");
    // Shown only while btnTestClick runs a test.
    rlTesting->hide();
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(rcRemember);
    testRow->addStretch(1);
    testRow->addWidget(rlTesting);
    testRow->addWidget(btnTest);
    // An empty label puts the row under the column of fields.
    form->addRow(QString(), testRow);
    rcUseTLS = checkBox(page, "rcUseTLS", "Use TLS / SSL");
    form->addRow(QString(), rcUseTLS);
    rlPlain = plainWarning(page, "rlPlain");
    form->addRow(QString(), rlPlain);
    rcUseSPA = checkBox(page, "rcUseSPA", "Use Secure Password Authentication");
    form->addRow(QString(), rcUseSPA);
    box->addLayout(form);

    rlNote = new QLabel(page);
    rlNote->setObjectName(QStringLiteral("rlNote"));
    rlNote->setWordWrap(true);
    rlNote->setTextFormat(Qt::PlainText);
    rlNote->setFrameShape(QFrame::StyledPanel);
    // A margin of a third of a line's height inside the frame; showStates hides the note when the
    // form has none.
    rlNote->setMargin(rlNote->fontMetrics().height() / 3);
    box->addWidget(rlNote);
    rlStorage = new QLabel(page);
    rlStorage->setObjectName(QStringLiteral("rlStorage"));
    rlStorage->setWordWrap(true);
    rlStorage->setTextFormat(Qt::PlainText);
    // Filled by applyLanguage with where remembered passwords are kept.
    box->addWidget(rlStorage);

    auto* group = new QGroupBox(page);
    group->setObjectName(QStringLiteral("rgbServerSettings"));
    caption([group](const QString& t) { group->setTitle(t); }, kSection, "rgbServerSettings",
            "Server Settings");
    auto* settings = new QVBoxLayout(group);
    rcCheck = checkBox(group, "rcCheck", "Check this account when checking new messages.");
    settings->addWidget(rcCheck);
    rcLeave = checkBox(group, "rcLeave", "Leave messages on server.");
    settings->addWidget(rcLeave);
    auto* largeRow = new QHBoxLayout;
    rcLeaveLarge = checkBox(group, "rcLeaveLarge", "Do not download messages larger than");
    // Up to nine digits of kilobytes.
    reKB = numberEdit(group, "reKB", 9);
    QLabel* kb = label(group, "rtKB", "KBs.");
    largeRow->addWidget(rcLeaveLarge);
    largeRow->addWidget(reKB);
    largeRow->addWidget(kb);
    largeRow->addStretch(1);
    settings->addLayout(largeRow);
    // Whose Authentication-Results are believed when the gate decides
    // whether a stranger gets a notice.
    auto* authRow = new QHBoxLayout;
    QLabel* authLabel = label(group, "rlAuthServer", "&Trusted authentication server:");
    reAuthServer = lineEdit(group, "reAuthServer");
    authLabel->setBuddy(reAuthServer);
    authRow->addWidget(authLabel);
    authRow->addWidget(reAuthServer, 1);
    settings->addLayout(authRow);
    box->addWidget(group);
    box->addStretch(1);

    // Also fires when showFields selects the form's index, where runRule returns at once because
    // m_showing is set.
    connect(rcServerType, &QComboBox::currentIndexChanged, this, &TfmAcctSetup::rcServerTypeChange);
    // clicked, unlike toggled, comes only from the user and not from setChecked in showFields, so
    // a rule runs once per click.
    connect(rcLeaveLarge, &QCheckBox::clicked, this,
            [this](bool on) { runRule([this, on] { m_form.setLeaveLarge(on); }); });
    // The hint follows the port: a "GMail" account on the old POP3 port
    // still receives with POP3.
    connect(rePort, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Outside showFields, the typed port goes straight into the form and the hint is
        // recomputed. A whole runRule pass is skipped here because it would rewrite the other
        // fields on every key.
        if (!m_showing) {
            m_form.edit().port = text;
            rlDefault->setText(m_form.portHint(m_language));
        }
    });
    // Left empty, the receiving server is trusted: the field shows which.
    connect(reServer, &QLineEdit::textChanged, reAuthServer, &QLineEdit::setPlaceholderText);
    connect(btnTest, &QPushButton::clicked, this, &TfmAcctSetup::btnTestClick);
    // toggled, unlike clicked, also follows setChecked, so the warning matches the box whoever
    // checks it.
    connect(rcUseTLS, &QCheckBox::toggled, rlPlain, [this](bool on) { rlPlain->setVisible(!on); });
    return page;
}

QWidget* TfmAcctSetup::makeSendingPage() {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    QLabel* head = header(page);
    caption([head](const QString& t) { head->setText(t); }, kSection, "slHeader",
            "These settings are required to send email messages.");
    box->addWidget(head);

    auto* form = new QFormLayout;
    QLabel* smtp = label(page, "slServerSMTP", "SMTP Server");
    QFont bold = smtp->font();
    bold.setBold(true);
    smtp->setFont(bold);
    // Sending has one server type, shown as a bold label instead of a choice.
    form->addRow(label(page, "slServerType", "Server Type"), smtp);
    seServer = lineEdit(page, "seServer");
    QLabel* serverLabel = label(page, "slServer", "Server ");
    serverLabel->setBuddy(seServer);
    form->addRow(serverLabel, seServer);
    sePort = numberEdit(page, "sePort", 5);
    slDefault = label(page, "slDefault", "Default : 25");
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(sePort);
    portRow->addWidget(slDefault, 1);
    QLabel* portLabel = label(page, "slPort", "Port");
    portLabel->setBuddy(sePort);
    form->addRow(portLabel, portRow);
    scUseTLS = checkBox(page, "scUseTLS", "Use TLS \\ SSL");
    form->addRow(QString(), scUseTLS);
    slPlain = plainWarning(page, "slPlain");
    form->addRow(QString(), slPlain);
    connect(scUseTLS, &QCheckBox::toggled, slPlain, [this](bool on) { slPlain->setVisible(!on); });
    scUseSPA = checkBox(page, "scUseSPA", "Use Secure Password Authentication");
    form->addRow(QString(), scUseSPA);
    box->addLayout(form);

    auto* group = new QGroupBox(page);
    group->setObjectName(QStringLiteral("sgbLogin"));
    caption([group](const QString& t) { group->setTitle(t); }, kSection, "sgbLogin",
            "ESMTP Server Login");
    auto* login = new QVBoxLayout(group);
    scLogin = checkBox(group, "scLogin", "Server requires login");
    login->addWidget(scLogin);
    scUsePOP = checkBox(group, "scUsePOP", "Use POP3 login ");
    login->addWidget(scUsePOP);
    auto* credentials = new QFormLayout;
    seUserName = lineEdit(group, "seUserName");
    slUserName = label(group, "slUserName", "User Name");
    slUserName->setBuddy(seUserName);
    credentials->addRow(slUserName, seUserName);
    sePassword = lineEdit(group, "sePassword");
    sePassword->setEchoMode(QLineEdit::Password);
    slPassword = label(group, "slPassword", "Password");
    slPassword->setBuddy(sePassword);
    credentials->addRow(slPassword, sePassword);
    login->addLayout(credentials);
    scRemember = checkBox(group, "scRemember", "Remember Password");
    login->addWidget(scRemember);
    box->addWidget(group);
    box->addStretch(1);

    // Both login boxes run the rules on the user's click alone; showStates then enables the POP3
    // box and the credentials as the form decides.
    connect(scLogin, &QCheckBox::clicked, this,
            [this](bool on) { runRule([this, on] { m_form.setSmtpLogin(on); }); });
    connect(scUsePOP, &QCheckBox::clicked, this,
            [this](bool on) { runRule([this, on] { m_form.setSmtpUsePop(on); }); });
    return page;
}

void TfmAcctSetup::applyLanguage() {
    // The language file is read again on each showing, so a language chosen since the last showing
    // is picked up.
    m_language = LanguageFile(m_engine.languageFilePath());
    m_connection = connectionTexts(m_language);
    rlPlain->setText(m_connection.warning);
    slPlain->setText(m_connection.warning);
    // Every recorded caption is replayed, each falling back to its English text when its key is
    // missing.
    for (const Caption& c : std::as_const(m_captions)) {
        c.set(m_language.text(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                              QString::fromLatin1(c.fallback)));
    }
    // Say plainly what a remembered password is protected by.
    rlStorage->setText(
        passwordsInKeyring(m_engine)
            ? m_language.text(QString::fromLatin1(kSection), QStringLiteral("noteKeyring"),
                              QStringLiteral("Remembered passwords are kept in the desktop's "
                                             "keyring."))
            : m_language.text(QString::fromLatin1(kSection), QStringLiteral("notePlainPassword"),
                              QStringLiteral("A remembered password is kept in the profile "
                                             "file, where it is only obscured, not encrypted.")));
}

void TfmAcctSetup::FormShow(const QString& accountName) {
    // The language comes first because showFields ends in showStates, whose port hint and note are
    // read from m_language.
    applyLanguage();
    m_form.open(accountName);
    showFields();
    pages->setCurrentIndex(pgIdentity);
    ieAccount->setFocus();
    // The texts of another language, or a note shown now, may need more
    // room than the window had: it grows to fit its largest page.
    layout()->activate();
    // expandedTo only ever grows the window: a 400x300 window with a 450x280 hint becomes 450x300.
    resize(size().expandedTo(sizeHint()));
}

bool TfmAcctSetup::edit(const QString& accountName) {
    FormShow(accountName);
    // True only when Save succeeded and accepted the dialog; Cancel, Escape or closing the window
    // give false.
    return exec() == QDialog::Accepted;
}

void TfmAcctSetup::reject() {
    // Escape and the window's close both end in reject, so neither can close the dialog while a
    // test runs.
    if (m_testing) {
        return;
    }
    QDialog::reject();
}

void TfmAcctSetup::collect() {
    // The server type and the check boxes with rules are the form's
    // already: their handlers ran the rules.
    AccountFields& f = m_form.edit();
    // Texts are copied unchecked; save and receivingLogin judge them and name any refused field.
    f.account = ieAccount->text();
    f.name = ieName->text();
    f.address = ieAddress->text();
    f.replyTo = ieReplyTo->text();
    f.organization = ieOrganization->text();
    f.signature = imSignature->toPlainText();
    f.server = reServer->text();
    f.port = rePort->text();
    f.userName = reUserName->text();
    f.password = rePassword->text();
    f.remember = rcRemember->isChecked();
    f.useTLS = rcUseTLS->isChecked();
    f.useSPA = rcUseSPA->isChecked();
    f.check = rcCheck->isChecked();
    f.leave = rcLeave->isChecked();
    f.kb = reKB->text();
    f.authServer = reAuthServer->text();
    f.smtpServer = seServer->text();
    f.smtpPort = sePort->text();
    f.smtpUseTLS = scUseTLS->isChecked();
    f.smtpUseSPA = scUseSPA->isChecked();
    f.smtpUserName = seUserName->text();
    f.smtpPassword = sePassword->text();
    f.smtpRemember = scRemember->isChecked();
}

void TfmAcctSetup::showFields() {
    // The previous flag is restored rather than cleared, so a showFields inside another pass does
    // not end the guard early.
    const bool wasShowing = m_showing;
    m_showing = true;
    const AccountFields& f = m_form.fields();
    setText(ieAccount, f.account);
    setText(ieName, f.name);
    setText(ieAddress, f.address);
    setText(ieReplyTo, f.replyTo);
    setText(ieOrganization, f.organization);
    setText(imSignature, f.signature);
    // Selecting the index emits currentIndexChanged; runRule sees m_showing and does nothing.
    rcServerType->setCurrentIndex(f.serverIndex);
    setText(reServer, f.server);
    setText(rePort, f.port);
    setText(reUserName, f.userName);
    setText(rePassword, f.password);
    rcRemember->setChecked(f.remember);
    rcUseTLS->setChecked(f.useTLS);
    rcUseSPA->setChecked(f.useSPA);
    rcCheck->setChecked(f.check);
    rcLeave->setChecked(f.leave);
    rcLeaveLarge->setChecked(f.leaveLarge);
    setText(reKB, f.kb);
    setText(reAuthServer, f.authServer);
    // Set directly as well, because setText skips an unchanged server, which then emits no
    // textChanged.
    reAuthServer->setPlaceholderText(f.server);
    setText(seServer, f.smtpServer);
    setText(sePort, f.smtpPort);
    scUseTLS->setChecked(f.smtpUseTLS);
    scUseSPA->setChecked(f.smtpUseSPA);
    scLogin->setChecked(f.smtpLogin);
    scUsePOP->setChecked(f.smtpUsePop);
    setText(seUserName, f.smtpUserName);
    setText(sePassword, f.smtpPassword);
    scRemember->setChecked(f.smtpRemember);
    // Called last, since it reads the TLS boxes just set and the form's state after all fields are
    // written.
    showStates();
    m_showing = wasShowing;
}

void TfmAcctSetup::showStates() {
    rePort->setEnabled(m_form.portEnabled());
    pages->setTabEnabled(pgSending, m_form.sendingEnabled());
    reKB->setEnabled(m_form.kbEnabled());
    scUsePOP->setEnabled(m_form.smtpUsePopEnabled());
    // The SMTP credentials and their labels are enabled or disabled together.
    const bool credentials = m_form.smtpCredentialsEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{slUserName, seUserName, slPassword,
                                                      sePassword, scRemember}) {
        w->setEnabled(credentials);
    }
    rlDefault->setText(m_form.portHint(m_language));
    slDefault->setText(m_form.smtpPortHint());
    rlPlain->setVisible(!rcUseTLS->isChecked());
    slPlain->setVisible(!scUseTLS->isChecked());
    // An empty note hides the framed label entirely.
    const QString note = AccountForm::noteText(m_form.note(), m_language);
    rlNote->setText(note);
    rlNote->setVisible(!note.isEmpty());
}

void TfmAcctSetup::runRule(const std::function<void()>& rule) {
    if (m_showing) {
        return;
    }
    // collect runs first so the rule sees what the user has typed rather than the form's older
    // values; showFields then shows what the rule changed. While showing, rules are skipped, so
    // signals from showFields cannot loop back here.
    collect();
    rule();
    showFields();
}

void TfmAcctSetup::rcServerTypeChange(int index) {
    runRule([this, index] { m_form.setServerIndex(index); });
}

void TfmAcctSetup::focusRefused() {
    QWidget* field = nullptr;
    // Each refusable field maps to its widget; None leaves nothing to point at.
    switch (m_form.refusedField()) {
    case AccountField::Account:
        field = ieAccount;
        break;
    case AccountField::Port:
        field = rePort;
        break;
    case AccountField::KB:
        field = reKB;
        break;
    case AccountField::SmtpPort:
        field = sePort;
        break;
    case AccountField::None:
        return;
    }
    // The tab holding the field is brought forward before the field is focused; for rePort that is
    // the receiving page, index 1.
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->widget(i)->isAncestorOf(field)) {
            pages->setCurrentIndex(i);
        }
    }
    field->setFocus();
}

void TfmAcctSetup::btnSaveClick() {
    if (m_testing) {
        return;
    }
    collect();
    // On success the dialog is accepted; otherwise the form names the field it refused.
    if (m_form.save()) {
        accept();
        return;
    }
    focusRefused();
}

void TfmAcctSetup::btnTestClick() {
    if (m_testing) {
        return;
    }
    collect();
    // When a field is refused there is no login, and that field gets focus instead.
    const std::optional<ReceivingLogin> login = m_form.receivingLogin();
    if (!login) {
        focusRefused();
        return;
    }
    // The login runs on the worker: the window keeps painting, but offers
    // neither another Test nor Save nor closing until it is over.
    m_testing = true;
    for (QWidget* w : std::initializer_list<QWidget*>{btnTest, btnSave, btnCancel}) {
        w->setEnabled(false);
    }
    rlTesting->show();
    setCursor(Qt::WaitCursor);
    // Returns once the login test is over; only then are the cursor, label and buttons restored
    // and the flag cleared.
    TestAccountLogin(m_engine, *login, m_connection);
    unsetCursor();
    rlTesting->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{btnTest, btnSave, btnCancel}) {
        w->setEnabled(true);
    }
    m_testing = false;
}

} // namespace qm
