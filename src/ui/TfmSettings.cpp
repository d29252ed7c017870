/*
 * Builds the settings dialog's pages and moves the profile's options between the controls and the
 * profile. Each caption is registered in m_texts under a language key with an English default, and
 * applyLanguage sets the texts when the dialog is prepared. check() records each box tied to a
 * bool profile member in m_checks, so fillOptions and writeOptions can loop over those pairs
 * instead of naming every box. prepare must run before the dialog is shown: it checks the
 * password, snapshots the profile into m_before and fills the controls. Save writes the controls
 * back into the live profile and hands the snapshot to saveSettings.
 */
#include "TfmSettings.h"

#include "StoredColor.h"

#include "Icons.h"
#include "PreviewText.h"
#include "TfmPassword.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "mailbox/FolderPaths.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

// A spin box for a count the profile keeps as a whole number.
QSpinBox* number(QWidget* parent, int minimum, int maximum) {
    // The range limits what the user can type or step to; setValue from the profile clamps to it
    // as well.
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    // Holding an arrow steps faster, which helps on the wide ranges used here (up to 3650 days).
    box->setAccelerated(true);
    return box;
}

// "Name,  9 pt", as the editor font is shown.
QString fontText(const QFont& font) {
    // Two spaces separate the family from the size, e.g. a 9-point Arial gives "Arial,  9 pt". A
    // font sized in pixels reports pointSize -1 and would show "-1 pt".
    return font.family() + QStringLiteral(",  ") + QString::number(font.pointSize()) +
           QStringLiteral(" pt");
}

} // namespace

TfmSettings::TfmSettings(Engine& engine, Hooks hooks, QWidget* parent)
    : QDialog(parent), m_engine(engine), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("TfmSettings"));
    // Every caption registered on m_texts stays blank or English until applyLanguage runs in
    // prepare().
    m_texts.add(this, "form", "Settings");
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    // Tabs are added with empty titles and named by m_texts.addTab below. Their order must match
    // the Page enum, because prepare() passes the enum value straight to setCurrentIndex.
    tabs->addTab(createGeneralPage(), QString());
    tabs->addTab(createAccountsPage(), QString());
    tabs->addTab(createPermissionsPage(), QString());
    tabs->addTab(createFiltersPage(), QString());
    tabs->addTab(createAppearancePage(), QString());
    tabs->addTab(createOtherPage(), QString());
    // keys[i] and names[i] pair with tab index i, so the six entries of each array must stay in
    // tab order.
    const char* keys[] = {"tsGeneral", "tsAccounts",   "tsPermissions",
                          "tsFilters", "tsAppearance", "tsOther"};
    const char* names[] = {"General", "Accounts", "Permissions", "Filters", "Appearance", "Other"};
    for (int i = 0; i < 6; ++i) {
        m_texts.addTab(tabs, i, keys[i], names[i]);
    }
    layout->addWidget(tabs);

    // saveCancelButtons fills btnSave and btnCancel through the out pointers, so the connects
    // below must come after this call.
    QDialogButtonBox* buttons = saveCancelButtons(this, m_texts, &btnSave, &btnCancel);
    // Save runs save(), which writes the options and then accepts. Cancel only rejects, leaving
    // the profile untouched.
    connect(btnSave, &QPushButton::clicked, this, &TfmSettings::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QCheckBox* TfmSettings::check(QWidget* parent, const char* key, const char* text,
                              bool TtwProfile::*property) {
    // The box is parented to the group or page passed in, so Qt deletes it with that widget.
    auto* box = new QCheckBox(parent);
    m_texts.add(box, key, text);
    // A box created without a profile member is not in m_checks, so fillOptions and writeOptions
    // skip it and its state must be handled elsewhere.
    if (property) {
        m_checks.append({box, property});
    }
    // Every option box re-runs updateEnabling on toggle, so its dependent controls grey out at
    // once.
    connect(box, &QCheckBox::toggled, this, &TfmSettings::updateEnabling);
    return box;
}

QRadioButton* TfmSettings::radio(QWidget* parent, const char* key, const char* text) {
    auto* button = new QRadioButton(parent);
    m_texts.add(button, key, text);
    // Radio buttons also drive updateEnabling, e.g. switching to plain text disables the image and
    // script boxes.
    connect(button, &QRadioButton::toggled, this, &TfmSettings::updateEnabling);
    return button;
}

// ---- pages ----

QWidget* TfmSettings::createGeneralPage() {
    auto* page = new QWidget(this);
    auto* columns = new QHBoxLayout(page);

    auto* startup = new QGroupBox(page);
    m_texts.add(startup, "gbStartup", " Startup Settings ");
    auto* s = new QVBoxLayout(startup);
    cbMarkRead = check(startup, "lMarkRead", "Mark email as read after previewing for 5 seconds.",
                       &TtwProfile::MarkRead);
    cbCheckStartup = check(startup, "lCheckStartup", "Check for new nessages at startup.",
                           &TtwProfile::CheckStartup);
    cbCheckEvery =
        check(startup, "lCheckEvery", "Check for new messages every", &TtwProfile::CheckEvery);
    // Minutes between checks, from 1 to 1440 (one day). It is enabled only while cbCheckEvery is
    // checked.
    seCheckMinutes = number(startup, 1, 1440);
    auto* minutes = new QLabel(startup);
    m_texts.add(minutes, "lMinutes", "minutes.");
    auto* every = new QHBoxLayout();
    every->addWidget(cbCheckEvery);
    every->addWidget(seCheckMinutes);
    every->addWidget(minutes);
    every->addStretch();
    auto* startIn = new QLabel(startup);
    m_texts.add(startIn, "lStartIn", "Start in mail folder ");
    cbStartFolder = new QComboBox(startup);
    // With the buddy set, the label's mnemonic focuses the folder combo.
    startIn->setBuddy(cbStartFolder);
    auto* folderRow = new QHBoxLayout();
    folderRow->addWidget(startIn);
    folderRow->addWidget(cbStartFolder, 1);
    cbLaunch = check(startup, "lLaunch", "Launch when the desktop starts.", &TtwProfile::WinLaunch);
    cbCheckSending = check(startup, "lCheckSending", "Check for new mail after sending.",
                           &TtwProfile::CheckAfterSending);
    cbPermDel = check(startup, "lPermDel", "Permenently delete messages moved to trash.",
                      &TtwProfile::PermenentDelete);
    auto* dateLabel = new QLabel(startup);
    m_texts.add(dateLabel, "lShowMsgDate", "Show message date as:");
    // These two radios share the startup group box as parent and have no QButtonGroup, so Qt's
    // auto-exclusivity among sibling radios keeps exactly one of them on.
    rbDateSent = radio(startup, "lDateSent", "Date sent.");
    rbDateReceived = radio(startup, "lDateReceived", "Date received.");
    auto* dates = new QHBoxLayout();
    dates->addWidget(dateLabel);
    dates->addWidget(rbDateSent);
    dates->addWidget(rbDateReceived);
    dates->addStretch();
    cbSaveSent = check(startup, "lSaveSent", "Ask to save when sending new messages.",
                       &TtwProfile::ConfirmSaveSent);
    s->addWidget(cbMarkRead);
    s->addWidget(cbCheckStartup);
    s->addLayout(every);
    s->addLayout(folderRow);
    s->addWidget(cbLaunch);
    s->addWidget(cbCheckSending);
    s->addWidget(cbPermDel);
    s->addLayout(dates);
    s->addWidget(cbSaveSent);
    s->addStretch();
    // Stretch factors 3 and 2 give the startup column three fifths of the page width.
    columns->addWidget(startup, 3);

    auto* right = new QVBoxLayout();
    auto* messages = new QGroupBox(page);
    m_texts.add(messages, "gbMessages", " Messages ");
    auto* m = new QGridLayout(messages);
    rbPlainText = radio(messages, "lPlainText", "View as Plain Text.");
    rbViewHTML = radio(messages, "lViewHTML", "View as HTML.");
    // An explicit group keeps the two view modes exclusive inside the messages box.
    auto* viewGroup = new QButtonGroup(messages);
    viewGroup->addButton(rbPlainText);
    viewGroup->addButton(rbViewHTML);
    cbStripHTML = check(messages, "lStripHTML", "Strip HTML.", &TtwProfile::MsgStripHTML);
    cbBlockImages = check(messages, "lBlockImages", "Block images.", &TtwProfile::MsgBlockImages);
    cbBlockScripts =
        check(messages, "lBlockScripts", "Block scripts.", &TtwProfile::MsgBlockScripts);
    // Strip HTML sits under Plain Text and the two block boxes under HTML, matching which of them
    // updateEnabling enables for each mode.
    m->addWidget(rbPlainText, 0, 0);
    m->addWidget(cbStripHTML, 1, 0);
    m->addWidget(rbViewHTML, 2, 0);
    m->addWidget(cbBlockImages, 3, 0);
    m->addWidget(cbBlockScripts, 4, 0);
    m->setColumnMinimumWidth(0, 0);
    right->addWidget(messages);

    auto* tray = new QGroupBox(page);
    m_texts.add(tray, "gbTrayIcon", " System Tray Icon ");
    auto* t = new QVBoxLayout(tray);
    cbSystemTray = check(tray, "lSystemTray", "Minimize to system tray.", &TtwProfile::TrayIcon);
    cbStartMinimize =
        check(tray, "lStartMinimize", "Minimize on startup.", &TtwProfile::TrayStartMin);
    cbIconAlways = check(tray, "lIconAlways", "Show tray icon always.", &TtwProfile::TrayAlways);
    cbGoodMailNotify =
        check(tray, "lGoodMailNotify", "Notify on accepted mail.", &TtwProfile::TrayNotify);
    cbBalloonInfo = check(tray, "lBalloonInfo", "Show balloon info.", &TtwProfile::TrayBalloon);
    for (QCheckBox* box :
         {cbSystemTray, cbStartMinimize, cbIconAlways, cbGoodMailNotify, cbBalloonInfo}) {
        t->addWidget(box);
    }
    right->addWidget(tray);
    right->addStretch();
    columns->addLayout(right, 2);
    return page;
}

QWidget* TfmSettings::createJunkPage() {
    auto* page = new QWidget(this);
    auto* columns = new QHBoxLayout(page);

    auto* junk = new QGroupBox(page);
    m_texts.add(junk, "gbJunkMail", " Junk Mail ");
    auto* j = new QVBoxLayout(junk);
    rbDeleteImm = radio(junk, "lDeleteImm", "Delete junk mail immediately.");
    rbDeleteAfter = radio(junk, "lDeleteAfter", "Delete junk mail after ");
    auto* group = new QButtonGroup(junk);
    group->addButton(rbDeleteImm);
    group->addButton(rbDeleteAfter);
    // Days before held junk is deleted, from 1 to 3650. It is enabled only while Delete after is
    // the chosen radio.
    seJunkDays = number(junk, 1, 3650);
    auto* days = new QLabel(junk);
    m_texts.add(days, "lDays", "days.");
    auto* after = new QHBoxLayout();
    after->addWidget(rbDeleteAfter);
    after->addWidget(seJunkDays);
    after->addWidget(days);
    after->addStretch();
    cbDeletePerm =
        check(junk, "lDeletePerm", "Permenently delete junk mail.", &TtwProfile::JunkDeletePerm);
    cbCompact = check(junk, "lCompact", "Compact mailbox after deleting.", &TtwProfile::JunkCompact);
    cbJunkRead = check(junk, "lJunkRead", "Mark junk messages as read.", &TtwProfile::JunkMarkRead);
    cbScreenerSummary =
        check(junk, "lScreenerSummary", "Tell me daily of held mail that expires within two days.",
              &TtwProfile::ScreenerSummary);
    j->addWidget(rbDeleteImm);
    j->addLayout(after);
    j->addWidget(cbDeletePerm);
    auto* compactRow = new QHBoxLayout();
    // The 20-pixel indent shows Compact as depending on Permanently delete, which is also the only
    // time updateEnabling enables it.
    compactRow->addSpacing(20);
    compactRow->addWidget(cbCompact);
    j->addLayout(compactRow);
    j->addWidget(cbJunkRead);
    j->addWidget(cbScreenerSummary);
    j->addStretch();
    columns->addWidget(junk);

    auto* perms = new QGroupBox(page);
    m_texts.add(perms, "gbPermissions", " Permissions ");
    auto* p = new QVBoxLayout(perms);
    cbUsePermissions = check(perms, "lUsePermissions", "Use Permissions to filter junk messages.",
                             &TtwProfile::JunkUsePerm);
    cbSendPermNotice = check(perms, "lSendPermNotice", "Send Permisson Notice to unknown senders.",
                             &TtwProfile::JunkSendNotice);
    cbDeleteFailures = check(perms, "lDeleteFailures", "Automatically delete delivery failures.",
                             &TtwProfile::JunkDeleteFailures);
    cbDeleteUnknown = check(perms, "lDeleteUnknown", "Delete if address unknown.",
                            &TtwProfile::JunkDeleteUnknown);
    cbDeletePhantom = check(perms, "lDeletePhantom", "Delete if from \"phantom\" account.",
                            &TtwProfile::JunkDeletePhantom);
    cbDeletePending = check(perms, "lDeletePending", "Delete if permission pending.",
                            &TtwProfile::JunkDeletePending);
    cbAddOutPerm = check(perms, "lAddOutPerm", "Add outgoing recipients to Permissions list.",
                         &TtwProfile::JunkAddSendTo);
    cbUseJunkRules =
        check(perms, "lUseJunkRules", "Only filter obvious junk.", &TtwProfile::JunkUseJunkRules);
    for (QCheckBox* box : {cbUsePermissions, cbSendPermNotice, cbDeleteFailures, cbDeleteUnknown,
                           cbDeletePhantom, cbDeletePending, cbAddOutPerm, cbUseJunkRules}) {
        p->addWidget(box);
    }
    p->addStretch();
    columns->addWidget(perms);
    return page;
}

QWidget* TfmSettings::createAppearancePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    cbUnreadBold =
        check(page, "lUnreadBold", "Show unread messages in bold", &TtwProfile::UnreadBold);
    cbGridLines =
        check(page, "lGridLines", "Show grid lines in message list", &TtwProfile::GridLines);
    cbToolbarText =
        check(page, "lToolbarText", "Show text on toolbar buttons", &TtwProfile::ToolbarText);
    layout->addWidget(cbUnreadBold);
    layout->addWidget(cbGridLines);
    layout->addWidget(cbToolbarText);

    auto* editor = new QGroupBox(page);
    m_texts.add(editor, "gbMsgEditor", " Message Editor  ");
    auto* e = new QGridLayout(editor);
    auto* fontLabel = new QLabel(editor);
    m_texts.add(fontLabel, "lFont", "Font");
    eFont = new QLineEdit(editor);
    eFont->setReadOnly(true);
    btnFont = new QToolButton(editor);
    btnFont->setText(QStringLiteral("…"));
    btnFont->setIcon(themeIcon("preferences-desktop-font"));
    fontLabel->setBuddy(btnFont);
    connect(btnFont, &QToolButton::clicked, this, &TfmSettings::chooseFont);
    btnFontColor = new QToolButton(editor);
    btnFontColor->setObjectName(QStringLiteral("btnFontColor"));
    m_texts.add(btnFontColor, "btnFontColor", "Text colour...");
    btnFontColor->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(btnFontColor, &QToolButton::clicked, this, &TfmSettings::chooseFontColor);
    auto* fontRow = new QHBoxLayout();
    fontRow->addWidget(fontLabel);
    fontRow->addWidget(eFont, 1);
    fontRow->addWidget(btnFont);
    fontRow->addWidget(btnFontColor);
    e->addLayout(fontRow, 0, 0, 1, 2);

    auto* insert = new QLabel(editor);
    m_texts.add(insert, "lInsertNew", "Insert new message ");
    rbInsertBefore = radio(editor, "lBefore", "before");
    rbInsertAfter = radio(editor, "lAfter", "after original message");
    auto* insertGroup = new QButtonGroup(editor);
    insertGroup->addButton(rbInsertBefore);
    insertGroup->addButton(rbInsertAfter);
    auto* insertRow = new QHBoxLayout();
    insertRow->addWidget(insert);
    insertRow->addWidget(rbInsertBefore);
    insertRow->addWidget(rbInsertAfter);
    insertRow->addStretch();
    e->addLayout(insertRow, 1, 0, 1, 2);

    cbWrapLines = check(editor, "lWrapLines", "Wrap lines at", &TtwProfile::CompWrapLines);
    // Wrap column limited to 20..998 characters.
    seWrapCol = number(editor, 20, 998);
    auto* columnsLabel = new QLabel(editor);
    m_texts.add(columnsLabel, "lColumns", "columns");
    auto* wrapRow = new QHBoxLayout();
    wrapRow->addWidget(cbWrapLines);
    wrapRow->addWidget(seWrapCol);
    wrapRow->addWidget(columnsLabel);
    wrapRow->addStretch();
    e->addLayout(wrapRow, 2, 0, 1, 2);

    cbQuoteChar = check(editor, "lQuoteChar", "Forward and reply using quote character ",
                        &TtwProfile::CompDoQuote);
    eQuoteChar = new QLineEdit(editor);
    // Up to four quote characters are accepted.
    eQuoteChar->setMaxLength(4);
    // The field is five 'M' widths wide in its own font, enough for four characters plus margins.
    eQuoteChar->setMaximumWidth(eQuoteChar->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 5);
    auto* quoteRow = new QHBoxLayout();
    quoteRow->addWidget(cbQuoteChar);
    quoteRow->addWidget(eQuoteChar);
    quoteRow->addStretch();
    e->addLayout(quoteRow, 3, 0, 1, 2);

    cbInsertSignature = check(editor, "lInsertSignature",
                              "Automatically insert signature in new messages",
                              &TtwProfile::CompSignature);
    cbAddSignature = check(editor, "lAddSignature", "Add signature to bottom of outgoing messages",
                           &TtwProfile::CompAddSignature);
    cbAddOutgoing = check(editor, "lAddOutgoing", "Add outgoing email addresses to address book",
                          &TtwProfile::CompAddOutgoing);
    cbCheckSpelling = check(editor, "lCheckSpelling", "Check spelling before sending messages",
                            &TtwProfile::CompCheckSpelling);
    cbAutoComplete = check(editor, "lAutoComplete", "Auto-complete email addresses",
                           &TtwProfile::CompAutoComplete);
    int row = 4;
    for (QCheckBox* box :
         {cbInsertSignature, cbAddSignature, cbAddOutgoing, cbCheckSpelling, cbAutoComplete}) {
        e->addWidget(box, row++, 0, 1, 2);
    }
    btnConfigDic = new QPushButton(editor);
    m_texts.add(btnConfigDic, "buttons", "configdic", "Configure Dictionary");
    // The hook may be empty, as when a test supplies its own Hooks, so the button then does
    // nothing.
    connect(btnConfigDic, &QPushButton::clicked, this, [this]() {
        if (m_hooks.configureDictionary) {
            m_hooks.configureDictionary();
        }
    });
    auto* dicRow = new QHBoxLayout();
    dicRow->addStretch();
    dicRow->addWidget(btnConfigDic);
    e->addLayout(dicRow, row, 0, 1, 2);
    layout->addWidget(editor);

    auto* language = new QGroupBox(page);
    m_texts.add(language, "gbLanguage", " Language ");
    auto* l = new QFormLayout(language);
    cbLanguage = new QComboBox(language);
    cbCharSet = new QComboBox(language);
    // The character set list is filled once here; fillOptions only selects from it.
    cbCharSet->addItems(characterSetNames());
    auto* languageLabel = new QLabel(language);
    auto* charSetLabel = new QLabel(language);
    m_texts.add(languageLabel, "lLanguage", "Application language");
    m_texts.add(charSetLabel, "lCharSet", "Default character set");
    languageLabel->setBuddy(cbLanguage);
    charSetLabel->setBuddy(cbCharSet);
    l->addRow(languageLabel, cbLanguage);
    l->addRow(charSetLabel, cbCharSet);
    layout->addWidget(language);
    layout->addStretch();
    return page;
}

QWidget* TfmSettings::createOtherPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    cbPlaySound = check(page, "lPlaySound", "Play sound when new email arrives",
                        &TtwProfile::PlaySound);
    eSound = new QLineEdit(page);
    btnSound = new QToolButton(page);
    btnSound->setIcon(themeIcon("document-open"));
    btnSound->setText(QStringLiteral("…"));
    connect(btnSound, &QToolButton::clicked, this, &TfmSettings::chooseSound);
    auto* soundRow = new QHBoxLayout();
    soundRow->addWidget(cbPlaySound);
    soundRow->addWidget(eSound, 1);
    soundRow->addWidget(btnSound);
    layout->addLayout(soundRow);
    cbDefaultClient = check(page, "lDefaultClient", "Check for default email client at startup",
                            &TtwProfile::CheckDefault);
    cbConfirmDelete =
        check(page, "lConfirmDelete", "Confirm message deletion", &TtwProfile::ConfirmDelete);
    cbDeleteRead =
        check(page, "lDeleteRead", "Mark deleted messages as read", &TtwProfile::DeleteRead);
    cbCompactTrash = check(page, "lCompactTrash",
                           "Automatically compact mailbox when trash is emptied",
                           &TtwProfile::CompactTrash);
    cbAutoUpdate = check(page, "lAutoUpdate", "Check for updates", &TtwProfile::AutoUpdate);
    for (QCheckBox* box :
         {cbDefaultClient, cbConfirmDelete, cbDeleteRead, cbCompactTrash, cbAutoUpdate}) {
        layout->addWidget(box);
    }

    auto* columns = new QHBoxLayout();
    auto* privacy = new QGroupBox(page);
    m_texts.add(privacy, "gbPrivacy", " Privacy ");
    auto* p = new QVBoxLayout(privacy);
    auto* receipts = new QLabel(privacy);
    receipts->setWordWrap(true);
    m_texts.add(receipts, "lReturnReceipts", "Determine how Quillmar handles return receipts");
    rbRRAuto = radio(privacy, "rbRRAuto", "Auto");
    rbRRNever = radio(privacy, "rbRRNever", "Never");
    rbRRPrompt = radio(privacy, "rbRRPrompt", "Prompt");
    auto* rrRow = new QHBoxLayout();
    rrRow->addWidget(rbRRAuto);
    rrRow->addWidget(rbRRNever);
    rrRow->addWidget(rbRRPrompt);
    rrRow->addStretch();
    p->addWidget(receipts);
    p->addLayout(rrRow);
    cbBcc = check(privacy, "lBcc", "BCC outgoing messages to", &TtwProfile::PrivacyBccTo);
    eBcc = new QLineEdit(privacy);
    p->addWidget(cbBcc);
    p->addWidget(eBcc);
    auto* passwordLabel = new QLabel(privacy);
    m_texts.add(passwordLabel, "lPassword", "Password protect mailbox");
    btnSetPassword = new QPushButton(privacy);
    m_texts.add(btnSetPassword, "buttons", "setpass", "Set Password");
    passwordLabel->setBuddy(btnSetPassword);
    connect(btnSetPassword, &QPushButton::clicked, this, &TfmSettings::setPassword);
    auto* passwordRow = new QHBoxLayout();
    passwordRow->addWidget(passwordLabel);
    passwordRow->addStretch();
    passwordRow->addWidget(btnSetPassword);
    p->addLayout(passwordRow);
    p->addStretch();
    columns->addWidget(privacy, 1);

    auto* labels = new QGroupBox(page);
    m_texts.add(labels, "gbLabels", " Labels ");
    auto* g = new QGridLayout(labels);
    // Six label rows, index 0 to 5, matching the profile's labels 1 to 6 in fillOptions and
    // writeOptions.
    for (int i = 0; i < 6; ++i) {
        auto* name = new QLineEdit(labels);
        name->setMaxLength(20);
        auto* swatch = new QToolButton(labels);
        swatch->setAutoRaise(false);
        swatch->setToolTip(QString());
        // i is captured by value, so each swatch opens the colour dialog for its own row.
        connect(swatch, &QToolButton::clicked, this, [this, i]() { chooseLabelColor(i); });
        eLabels[static_cast<size_t>(i)] = name;
        btnLabelColors[static_cast<size_t>(i)] = swatch;
        g->addWidget(swatch, i, 0);
        g->addWidget(name, i, 1);
    }
    columns->addWidget(labels, 1);
    layout->addLayout(columns);
    layout->addStretch();
    return page;
}

// ---- the options ----

bool TfmSettings::execute(Page page) {
    // The && short-circuits: when prepare() fails on the password the dialog is never shown and
    // the result is false. Otherwise the result is true only if the dialog closed through Save's
    // accept().
    return prepare(page) && exec() == QDialog::Accepted;
}

bool TfmSettings::prepare(Page page) {
    // A refused password stops before anything is loaded, so the controls keep whatever they
    // showed last time.
    if (!m_engine.askPassword(m_engine.profile.Password)) {
        return false;
    }
    // Texts are reapplied on every showing, so a language chosen and saved earlier shows the next
    // time the dialog opens.
    applyLanguage();
    // The profile as it stood before editing. save() hands it to saveSettings together with the
    // edited profile.
    m_before = m_engine.profile;
    fillOptions();
    fillAccounts();
    fillLists();
    // Filters are filled with row 0 selected.
    fillFilters(0);
    tabs->setCurrentIndex(page);
    // The inner permission tabs always reopen on their first tab, whatever page was requested.
    permissionTabs->setCurrentIndex(0);
    return true;
}

void TfmSettings::applyLanguage() {
    // The language file is read afresh on every call, from the path the engine reports now.
    const LanguageFile language(m_engine.languageFilePath());
    m_texts.apply(language);
    const QString section = QStringLiteral("settings");
    // The filter tree's two column headers are not ordinary widget captions, so they are looked up
    // here directly in the "settings" section.
    tvFilters->setHeaderLabels(
        {language.text(section, QStringLiteral("ffiltername"), QStringLiteral("Filter Name")),
         language.text(section, QStringLiteral("fenabled"), QStringLiteral("Enabled"))});
}

void TfmSettings::fillOptions() {
    const TtwProfile& p = m_engine.profile;
    // Each recorded pair sets the box from its profile member through the pointer to member.
    for (const auto& [box, property] : m_checks) {
        box->setChecked(p.*property);
    }
    seCheckMinutes->setValue(p.CheckMinutes);
    cbStartFolder->clear();
    for (const FolderPathEntry& folder : FolderPathList(m_engine.mailbox)) {
        // Each item shows the folder path and carries the folder's status as data. That status is
        // what is compared with StartFolder here and written back to it in writeOptions.
        cbStartFolder->addItem(folder.path, folder.status);
    }
    // If no item carries the stored StartFolder, findData gives -1 and the combo shows no
    // selection. writeOptions then leaves StartFolder as it was.
    cbStartFolder->setCurrentIndex(cbStartFolder->findData(p.StartFolder));
    (p.DateSent ? rbDateSent : rbDateReceived)->setChecked(true);
    (p.MsgViewHTML ? rbViewHTML : rbPlainText)->setChecked(true);

    (p.JunkDeleteImm ? rbDeleteImm : rbDeleteAfter)->setChecked(true);
    seJunkDays->setValue(p.JunkDeleteDays);

    // The editor font is built from the profile's font fields, the same way the preview builds it.
    setEditorFont(PreviewText::fontFromProfile(p));
    setEditorColor(p.CompFontColor);
    (p.CompInsertAfter ? rbInsertAfter : rbInsertBefore)->setChecked(true);
    seWrapCol->setValue(p.CompWrapCol);
    eQuoteChar->setText(p.CompQuoteChar);
    cbLanguage->clear();
    cbLanguage->addItems(installedLanguages(m_engine.folders));
    // MatchFixedString compares without regard to case, so a stored "english" still finds
    // "English".
    int language = cbLanguage->findText(p.Language, Qt::MatchFixedString);
    if (language < 0) {
        // A language whose file is gone stays what the profile names.
        cbLanguage->addItem(p.Language);
        language = cbLanguage->count() - 1;
    }
    cbLanguage->setCurrentIndex(language);
    int charSet = cbCharSet->findText(p.CharSet);
    // A character set not in the list falls back to the first entry instead of leaving the combo
    // empty.
    cbCharSet->setCurrentIndex(charSet < 0 ? 0 : charSet);

    eSound->setText(p.Sound);
    eBcc->setText(p.PrivacyBccText);
    (p.ReturnReceipt == rrAuto ? rbRRAuto : p.ReturnReceipt == rrPrompt ? rbRRPrompt : rbRRNever)
        ->setChecked(true);
    for (int i = 0; i < 6; ++i) {
        // The profile numbers labels 1 to 6 while the controls are indexed 0 to 5, hence i + 1.
        eLabels[static_cast<size_t>(i)]->setText(p.labelText(i + 1));
        setLabelColor(i, p.labelColor(i + 1));
    }
    // setChecked does not emit toggled when the state is already the same, so enabling is
    // refreshed here once everything is filled.
    updateEnabling();
}

void TfmSettings::writeOptions(TtwProfile& p) const {
    for (const auto& [box, property] : m_checks) {
        // Every recorded box writes its state back to its bool member, the reverse of the loop in
        // fillOptions.
        p.*property = box->isChecked();
    }
    p.CheckMinutes = seCheckMinutes->value();
    // With no start folder selected (see fillOptions), the stored folder is kept unchanged.
    if (cbStartFolder->currentIndex() >= 0) {
        p.StartFolder = cbStartFolder->currentData().toString();
    }
    p.DateSent = rbDateSent->isChecked();
    p.MsgViewHTML = rbViewHTML->isChecked();

    p.JunkDeleteImm = rbDeleteImm->isChecked();
    // Both junk flags are written from the exclusive radio pair, so exactly one of them is true.
    p.JunkDeleteAfter = rbDeleteAfter->isChecked();
    p.JunkDeleteDays = seJunkDays->value();

    p.CompFontColor = m_editorColor;
    p.CompFontName = m_editorFont.family();
    p.CompFontSize = m_editorFont.pointSize();
    // Style flags are ORed from the chosen font, e.g. bold italic gives fsBold | fsItalic, and a
    // plain font gives 0.
    p.CompFontStyle = (m_editorFont.bold() ? fsBold : 0u) | (m_editorFont.italic() ? fsItalic : 0u) |
                      (m_editorFont.underline() ? fsUnderline : 0u) |
                      (m_editorFont.strikeOut() ? fsStrikeOut : 0u);
    p.CompInsertBefore = rbInsertBefore->isChecked();
    // Like the junk pair, the before and after flags come from one exclusive group and are always
    // complements.
    p.CompInsertAfter = rbInsertAfter->isChecked();
    p.CompWrapCol = seWrapCol->value();
    p.CompQuoteChar = eQuoteChar->text();
    p.Language = cbLanguage->currentText();
    p.CharSet = cbCharSet->currentText();

    p.Sound = eSound->text();
    p.PrivacyBccText = eBcc->text();
    // Mirrors fillOptions: neither Auto nor Prompt means Never.
    p.ReturnReceipt = rbRRAuto->isChecked() ? rrAuto : rbRRPrompt->isChecked() ? rrPrompt : rrNever;
    // Pointers to the six label fields let one loop write each row into its own field.
    QString* texts[] = {&p.Label1Text, &p.Label2Text, &p.Label3Text,
                        &p.Label4Text, &p.Label5Text, &p.Label6Text};
    qint32* colors[] = {&p.Label1Color, &p.Label2Color, &p.Label3Color,
                        &p.Label4Color, &p.Label5Color, &p.Label6Color};
    for (size_t i = 0; i < 6; ++i) {
        *texts[i] = labelNameLimited(eLabels[i]->text());
        *colors[i] = m_labelColors[i];
    }
}

void TfmSettings::updateEnabling() {
    seCheckMinutes->setEnabled(cbCheckEvery->isChecked());
    cbStripHTML->setEnabled(rbPlainText->isChecked());
    cbBlockImages->setEnabled(rbViewHTML->isChecked());
    cbBlockScripts->setEnabled(rbViewHTML->isChecked());
    seJunkDays->setEnabled(rbDeleteAfter->isChecked());
    cbCompact->setEnabled(cbDeletePerm->isChecked());
    seWrapCol->setEnabled(cbWrapLines->isChecked());
    eQuoteChar->setEnabled(cbQuoteChar->isChecked());
    eSound->setEnabled(cbPlaySound->isChecked());
    btnSound->setEnabled(cbPlaySound->isChecked());
    eBcc->setEnabled(cbBcc->isChecked());
}

void TfmSettings::save() {
    // The controls are written straight into the engine's live profile. m_before still holds the
    // state before editing for saveSettings.
    writeOptions(m_engine.profile);
    const SettingsOutcome outcome =
        saveSettings(m_engine, m_before, QCoreApplication::applicationFilePath());
    // accept() comes before the signal, so exec() in execute() returns Accepted and listeners act
    // with the dialog already closed.
    accept();
    Q_EMIT saved(outcome);
}

// ---- Appearance and Other ----

void TfmSettings::setEditorFont(const QFont& font) {
    m_editorFont = font;
    eFont->setText(fontText(font));
    // Putting the cursor at 0 keeps the family visible when the text is wider than the field.
    eFont->setCursorPosition(0);
}

void TfmSettings::setEditorColor(qint32 colorRef) {
    // The raw stored value is kept even when it cannot be shown as a colour, so it is saved back
    // unchanged until the user picks another.
    m_editorColor = colorRef;
    QColor shown = colorFromStored(colorRef);
    if (!shown.isValid()) {
        // A stored value with no displayable colour shows the palette's text colour on the swatch.
        shown = palette().color(QPalette::Text);
    }
    const int side = btnFontColor->iconSize().height();
    // The pixmap is sized in device pixels and tagged with the ratio, so the swatch stays sharp on
    // high-density screens, e.g. side 16 at ratio 2 gives 32×32 pixels drawn as 16×16.
    QPixmap swatch(side * devicePixelRatio(), side * devicePixelRatio());
    swatch.setDevicePixelRatio(devicePixelRatio());
    swatch.fill(shown);
    btnFontColor->setIcon(QIcon(swatch));
}

void TfmSettings::chooseFontColor() {
    QColor start = colorFromStored(m_editorColor);
    if (!start.isValid()) {
        start = palette().color(QPalette::Text);
    }
    const QColor color = QColorDialog::getColor(start, this);
    // A cancelled dialog returns an invalid colour, which leaves the current colour as it is.
    if (color.isValid()) {
        setEditorColor(storedFromColor(color));
    }
}

void TfmSettings::chooseFont() {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, m_editorFont, this);
    // ok is false when the font dialog is cancelled, so the font only changes on OK.
    if (ok) {
        setEditorFont(font);
    }
}

void TfmSettings::chooseSound() {
    const QString start =
        eSound->text().isEmpty() ? m_engine.folders.program : eSound->text();
    const QString file = QFileDialog::getOpenFileName(this, QString(), start,
                                                      QStringLiteral("Wave Files (*.wav)"));
    if (!file.isEmpty()) {
        eSound->setText(file);
    }
}

void TfmSettings::setLabelColor(int i, qint32 color) {
    m_labelColors[static_cast<size_t>(i)] = color;
    QToolButton* swatch = btnLabelColors[static_cast<size_t>(i)];
    const int side = swatch->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, swatch);
    // The swatch is twice as wide as the style's small icon size, e.g. 16 gives a 32×16 bar.
    QPixmap pixmap(side * 2, side);
    pixmap.fill(colorFromStored(color));
    swatch->setIcon(QIcon(pixmap));
    // The icon size is set to the pixmap's so the button does not scale the bar down to a square.
    swatch->setIconSize(pixmap.size());
}

void TfmSettings::chooseLabelColor(int i) {
    // The dialog opens on the row's current colour, and a cancel returns an invalid colour that
    // changes nothing.
    const QColor chosen =
        QColorDialog::getColor(colorFromStored(m_labelColors[static_cast<size_t>(i)]), this);
    if (chosen.isValid()) {
        setLabelColor(i, storedFromColor(chosen));
    }
}

void TfmSettings::setPassword() {
    // The current password is asked again before the password dialog opens, even though prepare()
    // already asked for it once.
    if (!m_engine.askPassword(m_engine.profile.Password)) {
        return;
    }
    TfmPassword dialog(m_engine, this);
    dialog.execute();
}

} // namespace qm
