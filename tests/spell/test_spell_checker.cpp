// The spell checker: the words of a text, the installed dictionaries and the
// one picked for the program's language, the user's own words across a
// restart, and dictionaries in other character sets.

#include "platform/Error.h"
#include "spell/SpellChecker.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

using namespace qm;
using qm::test::TempFolder;

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Prints a list as its items in brackets, joined by commas, so a failing comparison shows both
// lists in full.
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

// Turns the spans spellWords finds into the text they cover, so cases can compare plain word
// lists.
QStringList wordsOf(const QString& text) {
    QStringList out;
    for (const SpellWord& w : spellWords(text)) {
        out << text.mid(w.start, w.length);
    }
    return out;
}

// Does the same for the spans the checker reports as misspelt.
QStringList misspeltIn(const SpellChecker& checker, const QString& text) {
    QStringList out;
    for (const SpellWord& w : checker.misspelt(text)) {
        out << text.mid(w.start, w.length);
    }
    return out;
}

// The text in ISO 8859-2, for the Polish letters the tests use (Qt has no
// encoder for that set).
QByteArray latin2(const QString& text) {
    // The six Polish letters the tests use, each mapped to its byte in that set.
    static const QHash<QChar, char> polish = {{u'ż', char(0xBF)}, {u'ó', char(0xF3)},
                                              {u'ł', char(0xB3)}, {u'ź', char(0xBC)},
                                              {u'ć', char(0xE6)}, {u'ś', char(0xB6)}};
    QByteArray out;
    for (const QChar c : text) {
        // Any other character keeps only the low byte of its UTF-16 code, which gives the right
        // byte for ASCII only.
        out += polish.value(c, char(c.unicode()));
    }
    return out;
}

// A dictionary of `words` in `folder`, written in the character set `set`.
void writeDictionary(const QString& folder, const QString& code, const QStringList& words,
                     const QByteArray& set = "UTF-8", const QString& tryChars = "abc") {
    // The text is encoded as UTF-8 when set is "UTF-8", and through latin2 for any other set name.
    const auto bytes = [&](const QString& s) { return set == "UTF-8" ? s.toUtf8() : latin2(s); };
    ASSERT_TRUE(QDir().mkpath(folder));
    // The .aff holds only the SET and TRY lines, encoded in that set.
    qm::test::writeAll(folder + QLatin1Char('/') + code + QStringLiteral(".aff"),
                       "SET " + set + "\nTRY " + bytes(tryChars) + "\n");
    // The .dic starts with the word count on a line of its own, followed by one word per line.
    QByteArray dic = QByteArray::number(words.size()) + '\n';
    for (const QString& w : words) {
        dic += bytes(w) + '\n';
    }
    qm::test::writeAll(folder + QLatin1Char('/') + code + QStringLiteral(".dic"), dic);
}

bool hasSystemDictionary(const QString& code) {
    // Only /usr/share/hunspell is checked, and only for the .dic file.
    return QFile::exists(QStringLiteral("/usr/share/hunspell/") + code + QStringLiteral(".dic"));
}

} // namespace

TEST(SpellText, FindsTheWordsWorthChecking) {
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {"Hello, world! It's fine.", {"Hello", "world", "It's", "fine"}},
        // Apostrophes only inside a word; quotes around it stay out.
        {"'quoted' don’t l’homme students' ''", {"quoted", "don’t", "l’homme", "students"}},
        // Words with digits are left alone, whole.
        {"the 3rd mp3 file 42 x2y", {"the", "file"}},
        // Quoted lines, with blanks before the ">", are skipped.
        {"> wrnog quote\n  >> also quoted\na > b", {"a", "b"}},
        // Addresses and paths, whole, with what surrounds them.
        {"see https://wrnog.example/pth?q=1, (www.wrnog.org) <ann@wrnog.org> "
         "mailto:bob@x.org ann@host /usr/shre C:\\Tmpx ~/dcs and/or",
         {"see", "and", "or"}},
        {"@mention hyphen-ated e.g. under_score",
         {"mention", "hyphen", "ated", "e", "g", "under", "score"}},
        // Emoji are not letters: they part words and are never words.
        {"café☕ 👍🏽 ❤️love 🇩🇪 1️⃣ a\u200Db", {"café", "love", "a\u200Db"}},
        // Combining marks belong to their letter; other scripts are letters.
        {"cafe\u0301 Ελληνικά 日本語 𝐀𝐁", {"cafe\u0301", "Ελληνικά", "日本語", "𝐀𝐁"}},
        {"", {}},
        {"\n\n  \t", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(wordsOf(c.text), c.words);
    }

    // Positions across lines of every kind of line break.
    const QString text = QStringLiteral("one\r\ntwo\u2029> skip\u2028three");
    const QList<SpellWord> words = spellWords(text);
    ASSERT_EQ(words.size(), 3);
    // "one\r\n" is 5 characters, so "two" starts at 5 with length 3.
    EXPECT_EQ(words[1], (SpellWord{5, 3}));
    EXPECT_EQ(words[2], (SpellWord{int(text.indexOf(QLatin1String("three"))), 5}));
    EXPECT_EQ(spellWordAt(text, 5), (SpellWord{5, 3}));
    // Position 8 is 5 + 3, just past "two", and still counts as inside the word.
    EXPECT_EQ(spellWordAt(text, 8), (SpellWord{5, 3})); // just after it
    // Position 4 is the \n of the CRLF.
    EXPECT_FALSE(spellWordAt(text, 4).has_value());
    // The quoted line starts at 9, after the U+2029 at 8, so 11 is the "s" of "skip".
    EXPECT_FALSE(spellWordAt(text, 11).has_value()); // in the quoted line
}

TEST(SpellChecker, FindsWrongWordsWithTheEnglishDictionary) {
    // This test needs the system en_US dictionary and fails, rather than skips, without it.
    ASSERT_TRUE(hasSystemDictionary(QStringLiteral("en_US")));
    // "English" picks en_US, and an empty path means there is no user word file.
    SpellChecker checker(QStringLiteral("English"), QString());
    EXPECT_EQ(checker.language(), QStringLiteral("en_US"));
    EXPECT_TRUE(checker.availableLanguages().contains(QStringLiteral("en_US")));

    EXPECT_FALSE(checker.isCorrect(QStringLiteral("recieve")));
    EXPECT_TRUE(checker.suggestions(QStringLiteral("recieve")).contains(QStringLiteral("receive")));

    // Right, or not for this dictionary to judge: other scripts than Latin.
    for (const char* right :
         {"receive", "Receive", "RECEIVE", "don't", "don’t", "abc123", "ann@example.org",
          "https://wrnog.example", "👍", "日本語", "Ελληνικά", "слово"}) {
        // Any case, both kinds of apostrophe, words with digits, addresses, URLs, emoji and
        // non-Latin scripts all count as correct.
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(right))) << right;
    }

    const QString body =
        QStringLiteral("Dear Ann,\n"
                       "I hope you recieve this mesage 👍 before the 3rd.\n"
                       "> Your wrnog quote stays as it was.\n"
                       "See https://exmaple.org/pgae or write to bob@exmaple.org.\n"
                       "Regards, Bob");
    // Only the two misspelt words of the second line are reported. The quoted line, the URL, the
    // address, "3rd" and the emoji are all skipped.
    EXPECT_EQ(misspeltIn(checker, body), (QStringList{"recieve", "mesage"}));
}

TEST(SpellChecker, KeepsTheUsersWordsAcrossARestart) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("userwords.dic"));
    {
        // Scoped so that the checker is gone before the file is read below.
        SpellChecker checker(QStringLiteral("English"), path);
        QSignalSpy changed(&checker, &SpellChecker::wordsChanged);
        ASSERT_FALSE(checker.isCorrect(QStringLiteral("Quillmar")));
        checker.addToDictionary(QStringLiteral("Quillmar"));
        checker.addToDictionary(QStringLiteral("Grüßlich"));
        checker.ignore(QStringLiteral("wrnog"));
        // One wordsChanged signal for each add and one for the ignore.
        EXPECT_EQ(changed.count(), 3);
        // Added and ignored words also count in capitals.
        for (const char* w : {"Quillmar", "QUILLMAR", "Grüßlich", "wrnog"}) {
            EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(w))) << w;
        }
        // Added words are offered as suggestions.
        EXPECT_TRUE(
            checker.suggestions(QStringLiteral("Quilmar")).contains(QStringLiteral("Quillmar")));
    }
    // Only added words are written, one per line in the order added, and "Grüßlich" in UTF-8. The
    // ignored word is not written.
    EXPECT_EQ(qm::test::readAll(path), QByteArray("Quillmar\nGrüßlich\n"));
    // No .part file remains after writing.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));

    // Another checker, as after a restart; the ignored word was for one run.
    SpellChecker again(QStringLiteral("English"), path);
    // userWords gives the words back in file order.
    EXPECT_EQ(again.userWords(), (QStringList{"Quillmar", "Grüßlich"}));
    EXPECT_TRUE(again.isCorrect(QStringLiteral("Quillmar")));
    EXPECT_TRUE(again.isCorrect(QStringLiteral("Grüßlich")));
    EXPECT_FALSE(again.isCorrect(QStringLiteral("wrnog")));

    // Two checkers on one file (two windows): neither loses the other's word.
    SpellChecker third(QStringLiteral("English"), path);
    // Two checkers on the same file each add a word, and the file ends with both, in the order
    // they were added.
    again.addToDictionary(QStringLiteral("Fooberry"));
    third.addToDictionary(QStringLiteral("Barberry"));
    EXPECT_EQ(qm::test::readAll(path), QByteArray("Quillmar\nGrüßlich\nFooberry\nBarberry\n"));
}

TEST(SpellChecker, NeverLosesADamagedOrUnwritableWordFile) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("userwords.dic"));
    // The length is given explicitly so that the bytes after the embedded \x00 are kept.
    const QByteArray damaged("Quillmar\nabc\xff\xfe\x00zzz\n", 17);
    qm::test::writeAll(path, damaged);

    SpellChecker checker(QStringLiteral("English"), path);
    // A damaged file yields no user words at all, not even its readable first line.
    EXPECT_TRUE(checker.userWordsDamaged());
    EXPECT_TRUE(checker.userWords().isEmpty());
    EXPECT_FALSE(checker.isCorrect(QStringLiteral("Quillmar")));
    EXPECT_EQ(qm::test::readAll(path), damaged); // reading changed nothing

    // The first add sets the damaged file aside as .damaged and writes a new file holding only the
    // new word.
    checker.addToDictionary(QStringLiteral("Fooberry"));
    EXPECT_EQ(qm::test::readAll(path + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(qm::test::readAll(path), QByteArray("Fooberry\n"));
    EXPECT_FALSE(checker.userWordsDamaged());

    // Damaged again: the first copy set aside stays as it is.
    qm::test::writeAll(path, "\xc3\x28");
    // A second checker reads the newly damaged file. Its add puts that copy in .damaged-2, because
    // .damaged is already taken.
    SpellChecker second(QStringLiteral("English"), path);
    second.addToDictionary(QStringLiteral("Barberry"));
    EXPECT_EQ(qm::test::readAll(path + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(qm::test::readAll(path + QStringLiteral(".damaged-2")), QByteArray("\xc3\x28"));
    EXPECT_EQ(qm::test::readAll(path), QByteArray("Barberry\n"));

    // A file that cannot be written: the word counts for this run all the same.
    SpellChecker nowhere(QStringLiteral("English"),
                         dir.file(QStringLiteral("missing-folder/userwords.dic")));
    // The folder does not exist, so the file can be neither read nor written.
    EXPECT_TRUE(nowhere.userWords().isEmpty());
    // addToDictionary throws Error, yet the checker keeps the word in memory for this run.
    EXPECT_THROW(nowhere.addToDictionary(QStringLiteral("Quillmar")), Error);
    EXPECT_TRUE(nowhere.isCorrect(QStringLiteral("Quillmar")));
}

TEST(SpellChecker, PicksTheDictionaryForTheProgramsLanguage) {
    TempFolder dir;
    const QString first = dir.file(QStringLiteral("first"));
    const QString second = dir.file(QStringLiteral("second"));
    // Each code gets a one-word dictionary in the second folder.
    for (const char* code : {"en_GB", "en_US", "de_AT", "de_DE", "fr", "pt_BR", "pt_PT"}) {
        writeDictionary(second, QString::fromLatin1(code), {QString::fromLatin1(code) + "word"});
    }
    // The earlier folder wins; an .aff without its .dic is no dictionary.
    writeDictionary(first, QStringLiteral("de_DE"), {QStringLiteral("firstword")});
    // The first folder also has de_DE, while xx_XX.aff has no .dic beside it.
    qm::test::writeAll(first + QStringLiteral("/xx_XX.aff"), "SET UTF-8\n");

    // Each code is listed once, sorted by code, and the earlier folder wins. So found[1] is de_DE,
    // with its .dic in first.
    const QList<Dictionary> found = findDictionaries({first, second});
    QStringList codes;
    for (const Dictionary& d : found) {
        codes << d.code;
    }
    EXPECT_EQ(codes, (QStringList{"de_AT", "de_DE", "en_GB", "en_US", "fr", "pt_BR", "pt_PT"}));
    EXPECT_EQ(found[1].dicPath, first + QStringLiteral("/de_DE.dic"));

    // Names in English or in their own language, in any case, and codes written with "-" or "_"
    // all map to a code. fr_CA falls back to fr, "Portuguese" alone gives pt_BR, and unknown names
    // give en_US.
    const struct {
        const char* language;
        const char* code;
    } cases[] = {
        {"English", "en_US"},
        {"english", "en_US"},
        {"Deutsch", "de_DE"},
        {"German", "de_DE"},
        {"French", "fr"},
        {"Français", "fr"},
        {"FRANÇAIS", "fr"},
        {"fr_CA", "fr"},
        {"de-AT", "de_AT"},
        {"en_GB", "en_GB"},
        {"pt-BR", "pt_BR"},
        {"Português (Brasil)", "pt_BR"},
        {"Portuguese (Portugal)", "pt_PT"},
        {"Portuguese", "pt_BR"},
        {"Italiano", "en_US"},
        {"Klingon", "en_US"},
        {"", "en_US"}, // the test runs in the C locale
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseDictionary(QString::fromUtf8(c.language), codes),
                  QString::fromLatin1(c.code))
            << c.language;
    }
    // Without en_US another English one, else the first there is.
    EXPECT_EQ(chooseDictionary(QStringLiteral("Italiano"), {"de_DE", "en_GB"}), "en_GB");
    EXPECT_EQ(chooseDictionary(QStringLiteral("Italiano"), {"pt_BR", "de_DE"}), "de_DE");
    EXPECT_EQ(chooseDictionary(QStringLiteral("English"), {}), QString());

    // Folders are searched in order, so de_DE comes from first.
    SpellChecker checker(QStringLiteral("Deutsch"), QString(), {first, second});
    EXPECT_EQ(checker.language(), QStringLiteral("de_DE"));
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("firstword")));
    QSignalSpy changed(&checker, &SpellChecker::languageChanged);
    // An unknown code returns false and sends no languageChanged signal.
    EXPECT_FALSE(checker.setLanguage(QStringLiteral("xx_XX")));
    EXPECT_TRUE(checker.setLanguage(QStringLiteral("fr")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("frword")));
    // After the switch only the fr words count, and the de_DE word from first is wrong.
    EXPECT_FALSE(checker.isCorrect(QStringLiteral("firstword")));

    // No dictionary at all: nothing is called wrong.
    SpellChecker none(QStringLiteral("English"), QString(), {dir.file(QStringLiteral("empty"))});
    // With no dictionary found, the language is empty, every word counts as correct and nothing is
    // suggested.
    EXPECT_EQ(none.language(), QString());
    EXPECT_TRUE(none.isCorrect(QStringLiteral("wrnog")));
    EXPECT_TRUE(none.suggestions(QStringLiteral("wrnog")).isEmpty());
}

TEST(SpellChecker, ReadsDictionariesInOtherCharacterSets) {
    TempFolder dir;
    // A pl_PL dictionary stored in ISO8859-2, with Polish letters in its TRY line.
    writeDictionary(dir.path(), QStringLiteral("pl_PL"),
                    {QStringLiteral("żółw"), QStringLiteral("źdźbło")}, "ISO8859-2",
                    QStringLiteral("żółwźdbaecś"));
    // "Polski" picks pl_PL.
    SpellChecker checker(QStringLiteral("Polski"), QString(), {dir.path()});
    ASSERT_EQ(checker.language(), QStringLiteral("pl_PL"));

    EXPECT_TRUE(checker.isCorrect(QStringLiteral("żółw")));
    // A capital first letter is accepted.
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("Żółw")));
    // The same word in decomposed form, base letters followed by combining marks, is accepted as
    // well.
    EXPECT_TRUE(checker.isCorrect(
        QStringLiteral("z\u0307o\u0301łw").normalized(QString::NormalizationForm_D)));
    // The letters without their marks make a different word, which is wrong.
    EXPECT_FALSE(checker.isCorrect(QStringLiteral("zolw")));
    EXPECT_TRUE(checker.suggestions(QStringLiteral("żółf")).contains(QStringLiteral("żółw")));
    EXPECT_TRUE(checker.suggestions(QStringLiteral("źdźbo")).contains(QStringLiteral("źdźbło")));
    // Characters the set lacks: the dictionary has no say, and nothing breaks.
    for (const char* w : {"слово", "日本語", "żółw😀", "𝐀𝐁"}) {
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(w))) << w;
        EXPECT_TRUE(checker.suggestions(QString::fromUtf8(w)).isEmpty()) << w;
    }
    // ignore still works for such a word.
    checker.ignore(QStringLiteral("слово"));
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("слово")));
}

TEST(SpellChecker, ChecksGermanWithTheInstalledDictionary) {
    // Unlike en_US, a missing German dictionary skips this test.
    if (!hasSystemDictionary(QStringLiteral("de_DE"))) {
        GTEST_SKIP() << "hunspell-de-de is not installed";
    }
    SpellChecker checker(QStringLiteral("Deutsch"), QString());
    ASSERT_EQ(checker.language(), QStringLiteral("de_DE"));
    for (const char* right : {"Straße", "Grüße", "Häuser", "Übermorgen"}) {
        EXPECT_TRUE(checker.isCorrect(QString::fromUtf8(right))) << right;
    }
    EXPECT_FALSE(checker.isCorrect(QStringLiteral("Fehller")));
    EXPECT_TRUE(checker.suggestions(QStringLiteral("Fehller")).contains(QStringLiteral("Fehler")));
    // A sentence of correctly spelt German words yields nothing misspelt.
    EXPECT_EQ(misspeltIn(checker, QStringLiteral("Viele Grüße aus der Stadt, dein Freund Bernd.")),
              QStringList());
}
