// The main window's way into the settings: the settings dialog, the account
// setup dialog, the filter rule editor, and what a saved change redoes in
// the open windows.

#include "TfmMain.h"

#include "TfmKnownPeople.h"
#include "TfmScreener.h"

#include "MessageListView.h"
#include "PreviewPane.h"
#include "TfmAcctSetup.h"
#include "TfmCompose.h"
#include "TfmFilters.h"
#include "TfmSettings.h"
#include "TfmView.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "receive/CheckMail.h"
#include "shell/SettingsSave.h"
#include "spell/Dictionaries.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

// The settings dialog is given hooks back into the main window, so that its pages can open the
// account editor, the filter editor and the dictionary dialog. The three editors are made once
// here and reused, so this must run before any of the menu entries below can fire.
void TfmMain::connectSettings() {
    TfmSettings::Hooks hooks;
    hooks.editAccount = [this](const QString& name) { return editAccount(name); };
    hooks.editFilter = [this](const QString& uid) { return editFilter(uid); };
    hooks.configureDictionary = [this] { configureDictionary(); };
    m_settings = new TfmSettings(m_engine, std::move(hooks), this);
    connect(m_settings, &TfmSettings::saved, this, &TfmMain::settingsSaved);
    m_acctSetup = new TfmAcctSetup(m_engine, this);
    m_filterEditor = new TfmFilters(m_engine, this);

    // Three menu entries open the same dialog, each on a different page.
    connect(a.mmOptions, &QAction::triggered, this, [this] { openSettings(TfmSettings::General); });
    connect(a.mmPermissions, &QAction::triggered, this,
            [this] { openSettings(TfmSettings::Permissions); });
    connect(a.mmFilters, &QAction::triggered, this, [this] { openSettings(TfmSettings::Filters); });
    // The new-account entry passes an empty name to the same editor that edits existing accounts.
    connect(a.mmNewAccount, &QAction::triggered, this, [this] { editAccount(QString()); });
    connect(a.mmAcceptKnown, &QAction::triggered, this, [this] { acceptKnownPeople(); });
}

bool TfmMain::acceptKnownPeople() {
    TfmKnownPeople dialog(m_engine, this);
    // This returns true only when the user accepts the dialog; any other way of closing it returns
    // false.
    return dialog.exec() == QDialog::Accepted;
}

void TfmMain::offerKnownPeople() {
    // Offered only when there is somebody to accept.
    TfmKnownPeople dialog(m_engine, this);
    if (dialog.listed() > 0) {
        dialog.exec();
    }
}

void TfmMain::openSettings(int page) {
    // If the dialog is already open, it is only brought forward, and the page asked for is
    // ignored.
    if (m_settings->isVisible()) {
        m_settings->raise();
        m_settings->activateWindow();
        return;
    }
    m_settings->execute(static_cast<TfmSettings::Page>(page));
}

bool TfmMain::editAccount(const QString& accountName) {
    return m_acctSetup->edit(accountName);
}

bool TfmMain::editFilter(const QString& uid) {
    return m_filterEditor->editFilter(uid);
}

void TfmMain::settingsSaved(const SettingsOutcome& outcome) {
    // The profile is reloaded first, so that the check timer and the MarkRead test below read the
    // saved values.
    m_startup->loadProfile();
    m_checkTimer->settingsSaved();
    if (!m_engine.profile.MarkRead) {
        // Turning MarkRead off stops a pending mark; nothing here starts it again.
        m_markRead.stop();
    }
    if (outcome.languageChanged) {
        relabel();
    }
    refreshRows();
    if (outcome.viewHtmlChanged && m_shown) {
        const int row = selectedRow();
        // Clearing ShownMessage before the same row is previewed again makes it be drawn anew
        // under the changed HTML setting.
        m_engine.ShownMessage = -1;
        previewRow(row);
    }
}

void TfmMain::relabel() {
    const LanguageFile language(m_engine.languageFilePath());
    applyLanguage(language);
    m_compose->applyLanguage();
    m_view->applyLanguage();
    m_settings->applyLanguage();
    if (m_screener) {
        // Made again in the new language when next opened.
        const bool shown = m_screener->isVisible();
        // std::exchange sets the member to null before the delete, so openScreener finds no window
        // and builds a fresh one in the new language.
        delete std::exchange(m_screener, nullptr);
        if (shown) {
            openScreener();
        }
    }
    // The folder tree, the status and the tray are redrawn last, so they take their texts from the
    // language just applied.
    refreshFolderTree();
    UpdateStatus();
    UpdateTray();
}

// The spell checker's one setting: which dictionary checks the messages.
// "Automatic" follows the program's language.
void TfmMain::configureDictionary() {
    const LanguageFile language(m_engine.languageFilePath());
    const QString section = QStringLiteral("settings");
    // The dialog is parented to the settings dialog, whose hook opens it.
    QDialog dialog(m_settings);
    dialog.setWindowTitle(language.text(section, QStringLiteral("dictionaryForm"),
                                        QStringLiteral("Configure Dictionary")));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout();
    auto* choice = new QComboBox(&dialog);
    choice->addItem(language.text(section, QStringLiteral("dictionaryAuto"),
                                  QStringLiteral("Automatic (the program's language)")),
                    QString());
    for (const Dictionary& dictionary : findDictionaries(defaultDictionaryFolders())) {
        const QString name = QLocale(dictionary.code).nativeLanguageName();
        // When Qt has no native name for the code, the bare code is shown. For example, the code
        // "de_DE" shows as "Deutsch (de_DE)".
        choice->addItem(name.isEmpty() ? dictionary.code
                                       : name + QStringLiteral(" (") + dictionary.code +
                                             QLatin1Char(')'),
                        dictionary.code);
    }
    const int current = choice->findData(chosenDictionary());
    // A stored choice that is not among the dictionaries found gives -1 from findData, so the box
    // falls back to entry 0, the automatic one.
    choice->setCurrentIndex(current < 0 ? 0 : current);
    auto* label = new QLabel(
        language.text(section, QStringLiteral("dictionaryLabel"), QStringLiteral("Dictionary")),
        &dialog);
    // Linking the label as the buddy lets its mnemonic move focus to the box.
    label->setBuddy(choice);
    form->addRow(label, choice);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted) {
        // Only OK stores the choice, and choosing the automatic entry stores an empty string;
        // Cancel leaves the setting as it was.
        setChosenDictionary(choice->currentData().toString());
    }
}

} // namespace qm
