// The shipped language files against the texts the windows look up: the
// English file is the program's own catalogue, the German file translates
// every key of it and keeps its placeholders, and no menu or dialog offers
// one access letter twice, in either language.

#include "LanguageCatalogue.h"

#include "lang/LanguageFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <memory>

using namespace qm;
using qm::test::CatalogueKey;
using qm::test::LanguageCatalogue;

namespace {

QString shippedFile(const char* name) {
    return QStringLiteral(QM_LANG_DIR "/") + QLatin1String(name);
}

QString folded(const QString& section, const QString& key) {
    return section.toCaseFolded() + u'/' + key.toCaseFolded();
}

QHash<QString, LanguageFile::Key> keysOf(const LanguageFile& file) {
    QHash<QString, LanguageFile::Key> keys;
    for (const LanguageFile::Key& k : file.keys()) {
        keys.insert(folded(k.section, k.key), k);
    }
    return keys;
}

// What a translation has to keep of a text: the "%s"/"%d" formats in their
// order, the numbered "%1" arguments and the notice's "<!NAME!>" fields.
QStringList placeholders(const QString& text) {
    static const QRegularExpression format(QStringLiteral("%%|%[sd]|%\\d+|<![A-Z]+!>"));
    QStringList ordered;
    QStringList unordered;
    for (const QRegularExpressionMatch& m : format.globalMatch(text)) {
        const QString p = m.captured();
        if (p == QLatin1String("%%")) {
            continue;
        }
        (p == QLatin1String("%s") || p == QLatin1String("%d") ? ordered : unordered) << p;
    }
    unordered.sort();
    return ordered + unordered;
}

// Each scope whose captions share an access letter, with those captions.
QStringList clashes(const LanguageCatalogue& catalogue) {
    QStringList found;
    for (const test::AccessScope& scope : catalogue.scopes()) {
        QHash<QChar, QStringList> byLetter;
        for (const QString& caption : scope.captions) {
            const QChar letter = test::accessLetter(caption);
            if (!letter.isNull()) {
                byLetter[letter] << caption;
            }
        }
        for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it) {
            if (it->size() > 1) {
                found << scope.name + QStringLiteral(": ") + it->join(QStringLiteral(" | "));
            }
        }
    }
    return found;
}

// One run of the catalogue per language, shared by the tests of its suite.
template <const char* Language> struct CatalogueRun : ::testing::Test {
    static inline std::unique_ptr<LanguageCatalogue> catalogue;
    static void SetUpTestSuite() {
        catalogue = std::make_unique<LanguageCatalogue>(QLatin1String(Language),
                                                        QStringLiteral(QM_LANG_DIR));
        catalogue->run();
    }
    static void TearDownTestSuite() { catalogue.reset(); }
    void walkedEverything() {
        EXPECT_TRUE(catalogue->problems().isEmpty())
            << catalogue->problems().join(u'\n').toStdString();
        EXPECT_GT(catalogue->keys().size(), 500) << "the windows took too few texts";
    }
};

constexpr char kEnglish[] = "English";
constexpr char kGerman[] = "German";
using EnglishCatalogue = CatalogueRun<kEnglish>;
using GermanCatalogue = CatalogueRun<kGerman>;

} // namespace

// Every text a window looks up is in English.lng with the code's default,
// and English.lng holds nothing the program no longer asks for.
TEST_F(EnglishCatalogue, EnglishFileHoldsEveryTextAsTheCodeGivesIt) {
    walkedEverything();
    const LanguageFile english(shippedFile("English.lng"));
    QHash<QString, LanguageFile::Key> unused = keysOf(english);
    for (const CatalogueKey& k : catalogue->keys()) {
        const QString where = k.section + QLatin1Char('/') + k.key + QStringLiteral(" (") +
                              k.openers.join(QStringLiteral(", ")) + QLatin1Char(')');
        EXPECT_TRUE(unused.remove(folded(k.section, k.key)))
            << "missing from English.lng: " << where.toStdString();
        EXPECT_EQ(english.text(k.section, k.key, QStringLiteral("(none)")).toStdString(),
                  test::englishText(k).toStdString())
            << where.toStdString();
        if (k.defaults.size() > 1) {
            // Only the shared keys known to differ between windows may.
            bool allowed = false;
            for (const test::SharedKeyChoice& choice : test::sharedKeyChoices()) {
                if (folded(QLatin1String(choice.section), QLatin1String(choice.key)) ==
                    folded(k.section, k.key)) {
                    allowed = true;
                    for (const QString& d : k.defaults) {
                        EXPECT_TRUE(choice.defaults.contains(d))
                            << where.toStdString() << ": " << d.toStdString();
                    }
                }
            }
            EXPECT_TRUE(allowed) << where.toStdString() << " has the defaults "
                                 << k.defaults.join(QStringLiteral(" | ")).toStdString();
        }
    }
    for (const LanguageFile::Key& k : std::as_const(unused)) {
        ADD_FAILURE() << "no window looks up " << k.section.toStdString() << '/'
                      << k.key.toStdString();
    }
}

TEST_F(EnglishCatalogue, NoMenuOrDialogRepeatsAnAccessLetter) {
    walkedEverything();
    EXPECT_GT(catalogue->scopes().size(), 40);
    const QStringList found = clashes(*catalogue);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST_F(GermanCatalogue, NoMenuOrDialogRepeatsAnAccessLetter) {
    walkedEverything();
    const QStringList found = clashes(*catalogue);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// German.lng translates exactly the keys of English.lng, in UTF-8, and keeps
// what the program fills into each text.
TEST(GermanFile, TranslatesEveryEnglishKeyAndKeepsItsPlaceholders) {
    QFile raw(shippedFile("German.lng"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.read(3) == "\xEF\xBB\xBF") << "German.lng must be UTF-8 with a byte-order mark";

    const LanguageFile english(shippedFile("English.lng"));
    const LanguageFile german(shippedFile("German.lng"));
    const QHash<QString, LanguageFile::Key> englishKeys = keysOf(english);
    const QHash<QString, LanguageFile::Key> germanKeys = keysOf(german);
    ASSERT_GT(englishKeys.size(), 500);
    for (auto it = englishKeys.cbegin(); it != englishKeys.cend(); ++it) {
        const std::string where = (it->section + u'/' + it->key).toStdString();
        if (!germanKeys.contains(it.key())) {
            ADD_FAILURE() << "German.lng lacks " << where;
            continue;
        }
        const QString en = english.text(it->section, it->key, QString());
        const QString de = german.text(it->section, it->key, QString());
        EXPECT_EQ(placeholders(de).join(u' ').toStdString(),
                  placeholders(en).join(u' ').toStdString())
            << where << ": \"" << en.toStdString() << "\" -> \"" << de.toStdString() << '"';
        EXPECT_EQ(de.isEmpty(), en.isEmpty()) << where;
        EXPECT_FALSE(de.contains(QChar::ReplacementCharacter)) << where;
    }
    for (auto it = germanKeys.cbegin(); it != germanKeys.cend(); ++it) {
        EXPECT_TRUE(englishKeys.contains(it.key()))
            << "German.lng has a key English.lng lacks: "
            << (it->section + u'/' + it->key).toStdString();
    }
}
