#pragma once

// The program's catalogue of language texts, collected from the windows
// themselves: every window and dialog is opened on a small profile of its
// own and walked through the states that take texts (pages, tabs, server
// types, modes), while every lookup of the language file is recorded with
// its section, key and English default. The same run gathers the captions
// that share access letters (one menu, or what one page of a dialog shows at
// a time), so their "&" letters can be checked in any language.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>

class QMenu;
class QWidget;

namespace qm {
class Engine;
class LanguageFile;
class TfmMain;
} // namespace qm

namespace qm::test {

// One key of the catalogue: how the code first spelt it and every English
// default the code gives it (windows may give a shared key their own).
struct CatalogueKey {
    QString section;
    QString key;
    QStringList defaults; // distinct, in the order they were first seen
    QStringList openers;  // the windows that looked it up
};

// Captions among which an access letter leads to one place only.
struct AccessScope {
    QString name;
    QStringList captions;
};

class LanguageCatalogue {
public:
    // A program folder of its own whose profile uses `language`; the
    // ".lng" files of `languageFolder` (none when empty) are installed in its
    // "lang/" folder.
    LanguageCatalogue(const QString& language, const QString& languageFolder);
    ~LanguageCatalogue();
    LanguageCatalogue(const LanguageCatalogue&) = delete;
    LanguageCatalogue& operator=(const LanguageCatalogue&) = delete;

    // Opens every window of kOpeners in turn, recording as it goes.
    void run();

    // Every key looked up, in the order of first lookup. Sections and keys
    // match without regard to case, as in the file.
    const QList<CatalogueKey>& keys() const { return m_keys; }
    const QList<AccessScope>& scopes() const { return m_scopes; }
    // What an opener could not do (a window that did not open, ...).
    const QStringList& problems() const { return m_problems; }

    // For the openers.
    Engine& engine() { return *m_engine; }
    TfmMain& main() { return *m_main; }
    LanguageFile language() const;
    // The captions of `menu` (its items and sub-menu titles) as one scope,
    // and each sub-menu as a scope of its own.
    void addMenu(const QString& name, const QMenu* menu);
    // What `root` shows now: the captions of its visible buttons, check
    // boxes, group boxes, tab bars and labels that name a field.
    void addWidgetScope(const QString& name, const QWidget* root);
    void addScope(const QString& name, const QStringList& captions);
    void problem(const QString& text);
    // Runs `steps` on the next modal dialog that comes up after this call and
    // then closes it; the caller then starts what opens the dialog.
    void inNextModal(std::function<void(QWidget*)> steps);
    // The program folder's path, ending in "/".
    QString programFolder() const;

private:
    void record(const QString& section, const QString& key, const QString& defaultText);
    void startMainWindow();

    struct Profile;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<TfmMain> m_main;
    QString m_opener;
    QList<CatalogueKey> m_keys;
    QHash<QString, qsizetype> m_index; // folded section and key -> m_keys
    QList<AccessScope> m_scopes;
    QStringList m_problems;
};

// One window or dialog of the program and how to walk it. The main window is
// open before any opener runs; openers leave what they opened closed.
struct CatalogueOpener {
    const char* name;
    void (*open)(LanguageCatalogue& catalogue);
};

std::span<const CatalogueOpener> catalogueOpeners();

// The text the English language file gives `key`: its default, or for the
// few shared keys whose windows give different defaults, the one chosen for
// all of them (see sharedKeyChoices()).
QString englishText(const CatalogueKey& key);

// A shared key whose windows give it different English defaults on purpose:
// `chosen` is what the English file holds, `defaults` every default allowed.
struct SharedKeyChoice {
    const char* section;
    const char* key;
    const char* chosen;
    QStringList defaults;
};
const QList<SharedKeyChoice>& sharedKeyChoices();

// The access letter of `caption` ("&x", not "&&"), folded to lower case, or
// a null QChar when it has none.
QChar accessLetter(const QString& caption);

// The catalogue as a language file: a comment header, then every section
// (the main window's first, then the shared texts, then each window's) with
// its keys in natural order ("mm2" before "mm10"), each with `text(key)`, so
// that the same program always gives the same file. Texts with blanks at
// either end are quoted so they keep them.
QString languageFileText(const QList<CatalogueKey>& keys, const QString& header,
                         const std::function<QString(const CatalogueKey&)>& text);

} // namespace qm::test
