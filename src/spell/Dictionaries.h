#pragma once

// The Hunspell dictionaries installed on the system, and the one that fits
// the program's language.

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// One dictionary: "<code>.aff" with "<code>.dic" beside it.
struct Dictionary {
    QString code; // the files' name: "en_US", "de_DE", "fr"
    QString affPath;
    QString dicPath;
};

// Where dictionaries are looked for, first place first: "hunspell" in each
// of the system's data folders (the user's own, then /usr/local/share and
// /usr/share), and /usr/share/hunspell in any case.
QStringList defaultDictionaryFolders();

// The dictionaries in `folders`, sorted by code; of two with one code, the
// one in the earlier folder.
QList<Dictionary> findDictionaries(const QStringList& folders);

// The locale a program language stands for: a language name in English or
// in the language itself, as the language files are named ("English",
// "Deutsch", "French", "Português (Brasil)"), or a locale code ("de",
// "pt_BR", "en-GB"). Letter case does not count. An empty name is the
// system's locale; a name that is none of these gives nothing.
std::optional<QLocale> localeForLanguage(const QString& programLanguage);

// Of `codes`, the dictionary for `programLanguage`: the one for its
// language and country, else one for its language (its main country's
// first), else en_US, else another English one, else the first. Empty when
// `codes` is.
QString chooseDictionary(const QString& programLanguage, const QStringList& codes);

} // namespace qm

namespace qm {

// The dictionary the user chose in the settings ("de_DE"); empty when the
// checker follows the program's language. Kept in the user's settings,
// not in the profile.
QString chosenDictionary();
void setChosenDictionary(const QString& code);

} // namespace qm
