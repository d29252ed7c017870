// The settings dialog's tabs whose changes are saved at once: the accounts,
// the four permission lists and the notice.

#include "TfmSettings.h"

#include "core/AccountPasswords.h"
#include "core/Engine.h"
#include "lang/FormatText.h"
#include "lang/LanguageFile.h"
#include "permissions/PermissionListEdit.h"
#include "platform/Error.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

// These are indexes into the engine's message (mb) and caption (cap) text tables.
enum Text {
    mbNoAccount = 7,
    mbDeleteAccount = 8,
    mbDeleteAddress = 53,
    mbImportContacts = 54,
    mbDeleteDomain = 55,
    mbDeleteKeyword = 56,
    capPermissions = 24,
};

// The three arrays are indexed by list number: 0 addresses, 1 domains, 2 keywords, 3 blacklist.
// Each row gives that list's permission kind, input prompt caption and delete question. The
// blacklist, which holds addresses, asks the same delete question as the address list.
constexpr TtwPermType kKinds[TfmSettings::kLists] = {ptAddress, ptDomain, ptKeyword, ptBlacklist};
constexpr int kPrompts[TfmSettings::kLists] = {25, 26, 27, 28};
constexpr int kQuestions[TfmSettings::kLists] = {mbDeleteAddress, mbDeleteDomain, mbDeleteKeyword,
                                                 mbDeleteAddress};

} // namespace

// ---- Accounts ----

QWidget* TfmSettings::createAccountsPage() {
    // This builds the Accounts page: on the left, the account list with its buttons; on the right,
    // read-only fields showing the chosen account, plus its active check box.
    auto* page = new QWidget(this);
    auto* columns = new QHBoxLayout(page);

    auto* list = new QGroupBox(page);
    m_texts.add(list, "headerview", " Account List");
    auto* l = new QVBoxLayout(list);
    lbAccounts = new QListWidget(list);
    l->addWidget(lbAccounts);
    auto* buttons = new QHBoxLayout();
    btnAddAccount = new QPushButton(list);
    btnAccountProperties = new QPushButton(list);
    btnDeleteAccount = new QPushButton(list);
    m_texts.add(btnAddAccount, "buttons", "add", "Add");
    m_texts.add(btnAccountProperties, "buttons", "properties", "Properties");
    m_texts.add(btnDeleteAccount, "buttons", "delete", "Delete");
    buttons->addWidget(btnAddAccount);
    buttons->addWidget(btnAccountProperties);
    buttons->addWidget(btnDeleteAccount);
    l->addLayout(buttons);
    columns->addWidget(list, 1);

    auto* info = new QGroupBox(page);
    m_texts.add(info, "gbAcctInfo", " Account Information ");
    auto* form = new QFormLayout(info);
    // Each row pairs a value-label member with its caption's text key and English text. The loop
    // creates both labels and stores the value label through the member pointer.
    const std::pair<QLabel**, std::pair<const char*, const char*>> rows[] = {
        {&lAccount, {"alAccount", "Account"}},
        {&lName, {"alName", "Name"}},
        {&lEmailAddress, {"alEmailAddress", "Email Address"}},
        {&lOrganization, {"alOrganization", "Organization"}},
        {&lServer, {"alServer", "Server"}},
    };
    // The value labels are plain text and selectable, so account fields show exactly as stored and
    // can be copied.
    for (const auto& [value, key] : rows) {
        auto* caption = new QLabel(info);
        m_texts.add(caption, key.first, key.second);
        *value = new QLabel(info);
        (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        (*value)->setTextFormat(Qt::PlainText);
        form->addRow(caption, *value);
    }
    cbAccountActive = new QCheckBox(info);
    m_texts.add(cbAccountActive, "alCheck", "Check this account when checking new messages.");
    form->addRow(cbAccountActive);
    columns->addWidget(info, 1);

    // Choosing a row only refreshes the information fields. Double-click and activation both open
    // the properties.
    connect(lbAccounts, &QListWidget::currentRowChanged, this, &TfmSettings::accountChosen);
    connect(lbAccounts, &QListWidget::itemDoubleClicked, this, &TfmSettings::accountProperties);
    connect(lbAccounts, &QListWidget::itemActivated, this, &TfmSettings::accountProperties);
    connect(btnAddAccount, &QPushButton::clicked, this, &TfmSettings::addAccount);
    connect(btnAccountProperties, &QPushButton::clicked, this, &TfmSettings::accountProperties);
    connect(btnDeleteAccount, &QPushButton::clicked, this, &TfmSettings::deleteAccount);
    // clicked fires only on user clicks, not on setChecked. accountChosen can therefore set the
    // box without saving the profile.
    connect(cbAccountActive, &QCheckBox::clicked, this, &TfmSettings::accountActiveClicked);
    return page;
}

// The signal blocker keeps clear() and addItem from calling accountChosen once per row, so
// accountChosen is called once at the end. The first account with the given name is selected, or
// else row 0; an empty list gives -1.
void TfmSettings::fillAccounts(const QString& select) {
    const QSignalBlocker blocker(lbAccounts);
    lbAccounts->clear();
    for (const TAccount& account : m_engine.profile.Accounts) {
        lbAccounts->addItem(account.Account);
    }
    int row = -1;
    // An empty name skips the search and falls through to the first row.
    for (int i = 0; i < lbAccounts->count() && !select.isEmpty(); ++i) {
        if (lbAccounts->item(i)->text() == select) {
            row = i;
            break;
        }
    }
    if (row < 0 && lbAccounts->count() > 0) {
        row = 0;
    }
    lbAccounts->setCurrentRow(row);
    accountChosen();
}

void TfmSettings::accountChosen() {
    const int row = lbAccounts->currentRow();
    // List rows mirror m_engine.profile.Accounts in order, so the current row indexes the accounts
    // directly. It is still bounds-checked against them.
    const bool chosen = row >= 0 && row < m_engine.profile.Accounts.size();
    const TAccount* account = chosen ? &m_engine.profile.Accounts[row] : nullptr;
    lAccount->setText(account ? account->Account : QString());
    lName->setText(account ? account->Name : QString());
    lEmailAddress->setText(account ? account->Address : QString());
    lOrganization->setText(account ? account->Organization : QString());
    lServer->setText(account ? account->Server : QString());
    cbAccountActive->setChecked(account && account->Active);
    // With no account chosen, the check box is cleared and disabled, so it cannot write to a
    // missing row.
    cbAccountActive->setEnabled(chosen);
}

void TfmSettings::addAccount() {
    // An empty name asks the hook for a new account. On success, the profile's last account is
    // selected.
    if (m_hooks.editAccount && m_hooks.editAccount(QString())) {
        const auto& accounts = m_engine.profile.Accounts;
        fillAccounts(accounts.isEmpty() ? QString() : accounts[accounts.size() - 1].Account);
    }
}

void TfmSettings::accountProperties() {
    const int row = lbAccounts->currentRow();
    if (row < 0 || row >= m_engine.profile.Accounts.size()) {
        m_engine.prompts.error(m_engine.texts.mb(mbNoAccount));
        return;
    }
    // The name is copied before the hook runs, and the list reselects the account by that name
    // afterwards.
    const QString name = m_engine.profile.Accounts[row].Account;
    if (m_hooks.editAccount && m_hooks.editAccount(name)) {
        fillAccounts(name);
    }
}

void TfmSettings::deleteAccount() {
    const int row = lbAccounts->currentRow();
    if (row < 0 || row >= m_engine.profile.Accounts.size()) {
        m_engine.prompts.error(m_engine.texts.mb(mbNoAccount));
        return;
    }
    if (!m_engine.prompts.confirm(m_engine.texts.mb(mbDeleteAccount))) {
        return;
    }
    const QString name = m_engine.profile.Accounts[row].Account;
    // The account is removed first, so the loop below checks only the accounts that remain.
    m_engine.profile.Accounts.removeAt(row);
    bool nameStillUsed = false;
    for (const TAccount& account : m_engine.profile.Accounts) {
        nameStillUsed = nameStillUsed || account.Account == name;
    }
    // Keyring passwords are removed by account name. They are kept when another account still has
    // the same name, because it may still use them.
    if (!nameStillUsed) {
        forgetKeyringPasswords(m_engine, name);
    }
    // The profile is saved at once, like every change on this tab, and the list is refilled and
    // the information fields updated.
    m_engine.saveProfile();
    fillAccounts();
}

void TfmSettings::accountActiveClicked(bool active) {
    const int row = lbAccounts->currentRow();
    // A click with no account chosen changes nothing and saves nothing.
    if (row < 0 || row >= m_engine.profile.Accounts.size()) {
        return;
    }
    m_engine.profile.Accounts[row].Active = active;
    m_engine.saveProfile();
}

// ---- Permissions ----

QWidget* TfmSettings::createPermissionsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    permissionTabs = new QTabWidget(page);
    // keys and names match the six tabs in the order they are added below: the four lists, the
    // junk settings and the notice.
    const char* keys[] = {"tsAddresses", "tsDomains", "tsKeywords",
                          "tsBlacklist", "tsJunkSettings", "tsNotice"};
    const char* names[] = {"Addresses", "Domains", "Keywords", "Blacklist", "Settings", "Notice"};
    for (int list = 0; list < kLists; ++list) {
        // Tabs are added with empty titles, and m_texts.addTab gives each one its text.
        permissionTabs->addTab(createListPage(list), QString());
    }
    permissionTabs->addTab(createJunkPage(), QString());
    permissionTabs->addTab(createNoticePage(), QString());
    // The count 6 must equal the tabs added above, which is kLists plus the junk and notice pages.
    for (int i = 0; i < 6; ++i) {
        m_texts.addTab(permissionTabs, i, keys[i], names[i]);
    }
    layout->addWidget(permissionTabs);
    return page;
}

QWidget* TfmSettings::createListPage(int list) {
    // The explanations and label keys follow the same list order as kKinds.
    static const char* const explanations[kLists] = {
        "Messages from the following email addresses will always be accepted. ",
        "Messages from the following domains will always be accepted. ",
        "Messages with the following keywords in the subject line or body text will always be "
        "accepted.",
        "Messages from the following email addresses will always be blocked.",
    };
    static const char* const labelKeys[kLists] = {"label1", "label2", "label3", "label4"};
    // list is used as an index into the widget arrays, which are sized kLists.
    const auto i = static_cast<size_t>(list);
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(page);
    caption->setWordWrap(true);
    m_texts.add(caption, labelKeys[i], explanations[i]);
    layout->addWidget(caption);
    auto* row = new QHBoxLayout();
    auto* entries = new QListWidget(page);
    entries->setSelectionMode(QAbstractItemView::SingleSelection);
    caption->setBuddy(entries);
    // Each list widget is stored by its index, so fillLists and the handlers reach the right one.
    lbLists[i] = entries;
    row->addWidget(entries, 1);
    auto* buttons = new QVBoxLayout();
    btnListAdd[i] = new QPushButton(page);
    btnListDelete[i] = new QPushButton(page);
    btnListImport[i] = new QPushButton(page);
    m_texts.add(btnListAdd[i], "buttons", "add", "Add");
    m_texts.add(btnListDelete[i], "buttons", "delete", "Delete");
    m_texts.add(btnListImport[i], "buttons", "import", "Import");
    buttons->addWidget(btnListAdd[i]);
    buttons->addWidget(btnListDelete[i]);
    buttons->addWidget(btnListImport[i]);
    // Only the address list, list 0, gets a Contacts button, and importContacts always fills that
    // list.
    if (list == 0) {
        btnContacts = new QPushButton(page);
        m_texts.add(btnContacts, "buttons", "contacts", "Contacts");
        buttons->addWidget(btnContacts);
        connect(btnContacts, &QPushButton::clicked, this, &TfmSettings::importContacts);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row);

    // Each lambda captures the list number, so one set of handlers serves all four lists.
    connect(btnListAdd[i], &QPushButton::clicked, this, [this, list]() { listAdd(list); });
    connect(btnListDelete[i], &QPushButton::clicked, this, [this, list]() { listDelete(list); });
    connect(btnListImport[i], &QPushButton::clicked, this, [this, list]() { listImport(list); });
    // Activating an entry, by double-click or Enter, edits it in place.
    connect(entries, &QListWidget::itemActivated, this, [this, list]() { listEdit(list); });
    return page;
}

QWidget* TfmSettings::createNoticePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(page);
    caption->setWordWrap(true);
    m_texts.add(caption, "label5",
                "The following message is sent to all unknown addresses to request verification.");
    meNotice = new QPlainTextEdit(page);
    // Tab moves focus to the next widget instead of inserting a tab character into the notice.
    meNotice->setTabChangesFocus(true);
    caption->setBuddy(meNotice);
    btnNoticeSave = new QPushButton(page);
    m_texts.add(btnNoticeSave, "buttons", "save", "Save");
    // The notice is saved only when Save is pressed, unlike list changes, which are saved as they
    // happen.
    connect(btnNoticeSave, &QPushButton::clicked, this, &TfmSettings::noticeSave);
    auto* row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(btnNoticeSave);
    layout->addWidget(caption);
    layout->addWidget(meNotice, 1);
    layout->addLayout(row);
    return page;
}

// Each list is filled from the engine's permissions of its kind. The notice is a list of lines
// joined with newlines, which noticeSave splits again, so lines survive a refill and save.
void TfmSettings::fillLists() {
    for (int list = 0; list < kLists; ++list) {
        QListWidget* entries = lbLists[static_cast<size_t>(list)];
        entries->clear();
        entries->addItems(permissionEntries(m_engine.permissions, kKinds[list]));
    }
    meNotice->setPlainText(m_engine.permissions.Notice.join(QLatin1Char('\n')));
}

void TfmSettings::listAdd(int list) {
    const std::optional<QString> typed = m_engine.prompts.input(
        InputRequest{m_engine.texts.cap(capPermissions), m_engine.texts.cap(kPrompts[list]), false,
                     QString()});
    // A cancelled input returns no value and changes nothing.
    if (!typed) {
        return;
    }
    try {
        // When addPermissionEntry returns no value, nothing is added to the list. When it returns
        // text, that stored form is shown rather than the typed one, and the list is re-sorted.
        if (const std::optional<QString> stored =
                addPermissionEntry(m_engine, kKinds[list], *typed)) {
            lbLists[static_cast<size_t>(list)]->addItem(*stored);
            lbLists[static_cast<size_t>(list)]->sortItems();
        }
    } catch (const Error& error) {
        m_engine.prompts.error(error.message());
    }
}

void TfmSettings::listDelete(int list) {
    QListWidget* entries = lbLists[static_cast<size_t>(list)];
    QListWidgetItem* line = entries->currentItem();
    // The current item can stay set after its selection is cleared, so deleting requires the entry
    // to be both current and selected.
    if (!line || !line->isSelected()) {
        return;
    }
    m_engine.prompts.beep();
    if (!m_engine.prompts.confirm(m_engine.texts.mb(kQuestions[list]))) {
        return;
    }
    try {
        deletePermissionEntry(m_engine, kKinds[list], line->text());
        // Deleting the item removes it from the widget. This happens only after the stored entry
        // is gone, so a thrown error leaves the row in place.
        delete line;
    } catch (const Error& error) {
        m_engine.prompts.error(error.message());
    }
}

void TfmSettings::listEdit(int list) {
    QListWidget* entries = lbLists[static_cast<size_t>(list)];
    QListWidgetItem* line = entries->currentItem();
    // Editing needs only a current item, and the input starts with that entry's text.
    if (!line) {
        return;
    }
    const std::optional<QString> typed = m_engine.prompts.input(
        InputRequest{m_engine.texts.cap(capPermissions), m_engine.texts.cap(kPrompts[list]), false,
                     line->text()});
    if (!typed) {
        return;
    }
    try {
        // The entry is replaced by its old text. The row then shows the stored form, and the list
        // is re-sorted.
        if (const std::optional<QString> stored =
                replacePermissionEntry(m_engine, kKinds[list], line->text(), *typed)) {
            line->setText(*stored);
            entries->sortItems();
        }
    } catch (const Error& error) {
        m_engine.prompts.error(error.message());
    }
}

void TfmSettings::listImport(int list) {
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        QStringLiteral("Comma Delimited (*.csv);;Text Files (*.txt);;All files (*)"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty()) {
        return;
    }
    try {
        // Only the entries the import returns are added to the list widget.
        const QStringList added = importPermissionFile(m_engine, kKinds[list], path);
        QListWidget* entries = lbLists[static_cast<size_t>(list)];
        entries->addItems(added);
        entries->sortItems();
    } catch (const Error& error) {
        m_engine.prompts.error(error.message());
    }
}

// After a beep and a confirmation, contact addresses are imported into the address list, list 0,
// and only those returned are shown.
void TfmSettings::importContacts() {
    m_engine.prompts.beep();
    if (!m_engine.prompts.confirm(m_engine.texts.mb(mbImportContacts))) {
        return;
    }
    try {
        const QStringList added = importContactAddresses(m_engine);
        lbLists[0]->addItems(added);
        lbLists[0]->sortItems();
    } catch (const Error& error) {
        m_engine.prompts.error(error.message());
    }
}

void TfmSettings::noticeSave() {
    try {
        // Each line of the edit becomes one notice line. An error while saving is shown and the
        // text stays in the edit.
        saveNotice(m_engine, meNotice->toPlainText().split(QLatin1Char('\n')));
    } catch (const Error& error) {
        m_engine.prompts.error(error.message());
    }
}

} // namespace qm
