/*
 * Finds Hunspell dictionary pairs in a list of folders and picks one for the program's language.
 * localeForLanguage turns a language name or code into a QLocale, and chooseDictionary matches the
 * dictionary codes against it, falling back to English and then to any code.
 */
#include "Dictionaries.h"

#include <QDir>
#include <QSettings>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace qm {

namespace {

bool sameText(const QString& a, const QString& b) {
    // An empty `a` never matches, so an empty name or country matches nothing.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether `name` is `full` or its first word: "Norsk" for "norsk bokmål".
bool namesLanguage(const QString& name, const QString& full) {
    // The character after the prefix must be a space: "Norsk" names "norsk bokmål", but "Nor" does
    // not name "Norsk".
    return sameText(name, full) ||
           (full.size() > name.size() && full.startsWith(name, Qt::CaseInsensitive) &&
            full.at(name.size()) == u' ');
}

std::optional<QLocale> localeForCode(const QString& code) {
    // Only text shaped like a code (two or three letters, then parts joined by _ or -) reaches
    // QLocale, which gives the C locale for input it does not know; "Deutsch" is refused here and
    // found by name instead.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]+)*$"));
    if (!shape.match(code).hasMatch()) {
        return std::nullopt;
    }
    const QLocale locale(code);
    if (locale.language() == QLocale::C) {
        return std::nullopt;
    }
    return locale;
}

} // namespace

QStringList defaultDictionaryFolders() {
    QStringList folders =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("hunspell"),
                                  QStandardPaths::LocateDirectory);
    // Added last unless locateAll already found it, so it is searched after the user's folders.
    const QString system = QStringLiteral("/usr/share/hunspell");
    if (!folders.contains(system)) {
        folders << system;
    }
    return folders;
}

QList<Dictionary> findDictionaries(const QStringList& folders) {
    QList<Dictionary> found;
    QStringList codes;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QFileInfo& aff : dir.entryInfoList({QStringLiteral("*.aff")}, QDir::Files)) {
            const QString code = aff.completeBaseName();
            const QString dic = dir.filePath(code + QStringLiteral(".dic"));
            // A code already taken from an earlier folder wins; an .aff without its .dic is
            // skipped.
            if (codes.contains(code) || !QFileInfo(dic).isFile()) {
                continue;
            }
            codes << code;
            found.append({code, aff.filePath(), dic});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Dictionary& a, const Dictionary& b) { return a.code < b.code; });
    return found;
}

std::optional<QLocale> localeForLanguage(const QString& programLanguage) {
    const QString name = programLanguage.trimmed();
    if (name.isEmpty()) {
        return QLocale::system();
    }
    if (auto locale = localeForCode(name)) {
        return locale;
    }
    // "Português (Brasil)": the language, then its country.
    QString language = name;
    QString country;
    // "Português (Brasil)" gives language "Português" and country "Brasil"; a name without a
    // trailing parenthesis stays whole as the language.
    static const QRegularExpression withCountry(QStringLiteral(R"(^(.+?)\s*\((.+)\)$)"));
    if (const auto m = withCountry.match(name); m.hasMatch()) {
        language = m.captured(1);
        country = m.captured(2).trimmed();
    }
    // Takes the first language whose English or native name matches; the country is looked up only
    // among that language's locales, and an unknown country gives the language's default locale.
    for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
        const auto lang = QLocale::Language(l);
        const QLocale main(lang);
        if (main.language() != lang) {
            continue; // no locale data for it
        }
        if (!namesLanguage(language, QLocale::languageToString(lang)) &&
            !namesLanguage(language, main.nativeLanguageName())) {
            continue;
        }
        if (!country.isEmpty()) {
            for (const QLocale& l2 :
                 QLocale::matchingLocales(lang, QLocale::AnyScript, QLocale::AnyTerritory)) {
                if (sameText(country, QLocale::territoryToString(l2.territory())) ||
                    sameText(country, l2.nativeTerritoryName())) {
                    return l2;
                }
            }
        }
        return main;
    }
    return std::nullopt;
}

QString chooseDictionary(const QString& programLanguage, const QStringList& codes) {
    if (codes.isEmpty()) {
        return {};
    }
    QStringList sorted = codes;
    sorted.sort();
    const auto first = [&sorted](auto&& fits) -> QString {
        for (const QString& code : sorted) {
            if (fits(code)) {
                return code;
            }
        }
        return {};
    };
    const auto languageOf = [](const QString& code) {
        const auto locale = localeForCode(code);
        return locale ? locale->language() : QLocale::C;
    };
    if (const auto wanted = localeForLanguage(programLanguage)) {
        const QString name = wanted->name(); // "de_DE"
        // Exact pass: the code equals the wanted name, or parses to it without being longer; for
        // "de_DE" both "de_DE" and "de-DE" fit, while longer codes are left to the language pass.
        QString pick = first([&](const QString& code) {
            const auto locale = localeForCode(code);
            return sameText(code, name) ||
                   (locale && locale->name() == name && code.size() <= name.size());
        });
        if (pick.isEmpty()) {
            // Language pass: the first sorted code of the same language, e.g. "de_AT" before
            // "de_CH" when "de_DE" is wanted.
            pick =
                first([&](const QString& code) { return languageOf(code) == wanted->language(); });
        }
        if (!pick.isEmpty()) {
            return pick;
        }
    }
    // Reached when nothing fits the wanted language, or no locale was found: en_US, then the first
    // English code, then the first code.
    if (sorted.contains(QStringLiteral("en_US"))) {
        return QStringLiteral("en_US");
    }
    const QString english =
        first([&](const QString& code) { return languageOf(code) == QLocale::English; });
    return english.isEmpty() ? sorted.first() : english;
}

} // namespace qm

namespace qm {

namespace {

// The user's spelling settings file.
std::unique_ptr<QSettings> spellSettings() {
    // A new settings object on each call, so every read and write goes to the same per-user INI
    // file.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Quillmar"), QStringLiteral("spelling"));
}

const char* const kDictionaryKey = "Dictionary";

} // namespace

QString chosenDictionary() {
    return spellSettings()->value(QLatin1String(kDictionaryKey)).toString();
}

void setChosenDictionary(const QString& code) {
    spellSettings()->setValue(QLatin1String(kDictionaryKey), code);
}

} // namespace qm
