/*
 * Applies what the settings and password dialogs leave behind to the engine, and supplies the
 * lists those dialogs offer. saveSettings trims the label names, brings the session start entry in
 * line with WinLaunch, and saves the profile. It then rebuilds the label table from the saved
 * profile and, on a language change, reloads the shared texts. setMailboxPassword puts one digest
 * into four stores, then saves each of them.
 */
#include "SettingsSave.h"

#include "DesktopIntegration.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "platform/Error.h"
#include "store/PasswordDigest.h"

#include <QDir>

#include <algorithm>

namespace qm {

namespace {

// Index into the shared message table, read through engine.texts.mb.
enum Text { mbPasswordsDiffer = 68 };

constexpr qsizetype kLabelNameLength = 20;

} // namespace

const QStringList& characterSetNames() {
    static const QStringList names = {
        QStringLiteral("Western (ISO-8859-1)"),
        QStringLiteral("Western (ISO-8859-15)"),
        QStringLiteral("Arabic (ISO-8859-6)"),
        QStringLiteral("Armenian (ARMSCII-8)"),
        QStringLiteral("Georgian (GEOSTD8)"),
        QStringLiteral("Baltic (ISO-8859-13)"),
        QStringLiteral("Celtic (ISO-8859-14)"),
        QStringLiteral("Central European (ISO-8859-2)"),
        QStringLiteral("Chinese Simplified (GB2312)"),
        QStringLiteral("Chinese Simplified (GB18030)"),
        QStringLiteral("Chinese Traditional (Big5)"),
        QStringLiteral("Cyrillic (KOI8-R)"),
        QStringLiteral("Cyrillic (Windows-1251)"),
        QStringLiteral("Cyrillic/Ukrainian (KOI8-U)"),
        QStringLiteral("Greek (ISO-8859-7)"),
        QStringLiteral("Hebrew (ISO-8859-8-I)"),
        QStringLiteral("Hebrew (Windows-1255)"),
        QStringLiteral("Japanese (ISO-2022-JP)"),
        QStringLiteral("Korean (EUC-KR)"),
        QStringLiteral("Nordic (ISO-8859-10)"),
        QStringLiteral("South European (ISO-8859-3)"),
        QStringLiteral("Thai (TIS-620)"),
        QStringLiteral("Turkish (ISO-8859-9)"),
        QStringLiteral("Unicode (UTF-8)"),
        QStringLiteral("Vietnamese (VISCII)"),
    };
    return names;
}

QStringList installedLanguages(const Folders& folders) {
    QStringList names;
    const QDir dir(folders.langDir());
    // chopped(4) drops the ".lng" extension, so "German.lng" lists as "German".
    for (const QString& file : dir.entryList({QStringLiteral("*.lng")}, QDir::Files)) {
        names.append(file.chopped(4));
    }
    // Compared case-insensitively, so a file such as "english.lng" does not add a second English
    // entry.
    if (!names.contains(QStringLiteral("English"), Qt::CaseInsensitive)) {
        names.append(QStringLiteral("English"));
    }
    // Sorted by the user's locale rather than by code point.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    return names;
}

QString labelNameLimited(const QString& text) {
    // left() returns the whole text when it is shorter; the limit counts UTF-16 units.
    return text.left(kLabelNameLength);
}

SettingsOutcome saveSettings(Engine& engine, const TtwProfile& before, const QString& programPath) {
    TtwProfile& p = engine.profile;
    // Trimmed before saveProfile, so the stored profile and the rebuilt label table hold the same
    // limited names.
    for (QString* label : {&p.Label1Text, &p.Label2Text, &p.Label3Text, &p.Label4Text,
                           &p.Label5Text, &p.Label6Text}) {
        *label = labelNameLimited(*label);
    }
    // Also runs when the dialog left WinLaunch alone but the entry on disk disagrees, for example
    // after the autostart file was deleted elsewhere.
    if (p.WinLaunch != before.WinLaunch || p.WinLaunch != launchesAtLogin()) {
        try {
            setLaunchAtLogin(programPath, p.WinLaunch);
        } catch (const Error& error) {
            engine.prompts.beep();
            engine.prompts.error(error.message());
            // After a failure the profile takes what the disk really holds, so the saved value
            // stays true.
            p.WinLaunch = launchesAtLogin();
        }
    }
    engine.saveProfile();
    for (int n = 1; n <= 6; ++n) {
        // Only slots 1 to 6 are filled; slot 0 of LabelTable is left as it was.
        engine.LabelTable[static_cast<size_t>(n)] = LabelEntry{p.labelText(n), p.labelColor(n)};
    }
    SettingsOutcome outcome;
    outcome.viewHtmlChanged = p.MsgViewHTML != before.MsgViewHTML;
    outcome.languageChanged = p.Language != before.Language;
    if (outcome.languageChanged) {
        // The new texts load into a fresh SharedTexts rather than over the old language's table.
        engine.texts = SharedTexts();
        engine.texts.load(LanguageFile(engine.languageFilePath()));
        // The special folders follow at once, unless a running check owns
        // the index; then they follow at the next start.
        if (!engine.MailboxBusy) {
            engine.LocalizeFolderNames();
            engine.SaveIndex();
        }
    }
    return outcome;
}

bool setMailboxPassword(Engine& engine, const QString& password, const QString& confirmation,
                        const THotKey_Private& hotKey) {
    if (password != confirmation) {
        engine.prompts.beep();
        engine.prompts.error(engine.texts.mb(mbPasswordsDiffer));
        return false;
    }
    // An empty password stays empty instead of being hashed.
    const QString digest = password.isEmpty() ? QString() : PasswordDigest(password);
    engine.mailbox.Password = digest;
    engine.profile.Password = digest;
    engine.permissions.Password = digest;
    engine.filters.Password = digest;
    engine.profile.PrivateHotKey = hotKey;
    engine.saveProfile();
    engine.SaveIndex();
    engine.SavePermissions();
    engine.SaveFilters();
    return true;
}

} // namespace qm
