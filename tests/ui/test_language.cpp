/*
 * Checks LanguageFile's reading of sectioned key=value text files and SharedTexts' numbered
 * English defaults with their overrides. Most checks write bytes into a temporary file, build a
 * LanguageFile from it and look a text up with a marker default, because the file is read only
 * when the object is constructed. SharedTexts::load takes such a LanguageFile and replaces just
 * the keys that the file sets. The numbered lists below are shared by the default, override and
 * key-mapping tests, and a seeded fuzz round checks the lookup rules on random bytes.
 */
#include "support/TempFolder.h"
#include "lang/LanguageFile.h"
#include "lang/SharedTexts.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qm {
namespace {

using test::TempFolder;
using test::writeAll;

// The marker appears in no test file, so a result equal to it can only mean the lookup fell back,
// never an empty or a real value.
const QString kDefault = QStringLiteral("DEFAULT");

// ---------------------------------------------------------------------------
// Lookup rules: one file, one lookup, the text expected.

struct LookupCase {
    const char* name;
    QByteArray file;
    const char* section;
    const char* key;
    // A QByteArray file may hold NUL bytes and long runs that a C string could not.
    QString expected; // kDefault when the lookup must fall back
};

// Names each case in gtest output instead of printing its raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// At 3000 bytes the value is longer than the 2047 characters a text keeps.
const QByteArray kLong = QByteArray(3000, 'x');
// In the Utf8CutCountsCharacters row, 3000 of these cut to 2047 code points, which is 4094 UTF-16
// units, so the limit counts characters and not units.
const QByteArray kEmoji = QByteArray("\xF0\x9F\x98\x80"); // U+1F600, two UTF-16 units

// The rows cover these rules: section and key match without case; the first line for a key wins;
// quotes are stripped only as a matching outer pair; blanks are trimmed but a no-break space is
// kept; CR LF line ends are read; values are cut to 2047 characters. Without a UTF-8 mark the
// bytes read as Windows-1252, so the three bytes in Utf8WithoutMarkReadAs1252 come out as three
// characters. With the mark they are one.
const LookupCase kLookupCases[] = {
    {"Plain", "[main]\nmm1=File\n", "main", "mm1", "File"},
    {"SectionAndKeyInCapitals", "[MAIN]\nMM1=&Datei\n", "main", "mm1", "&Datei"},
    {"LookupInCapitals", "[main]\nmm1=File\n", "MAIN", "Mm1", "File"},
    {"MixedCaseKey", "[buttons]\ntbForward=Weiter\n", "buttons", "TBFORWARD", "Weiter"},
    {"NoFinalLineEnd", "[s]\nk=v", "s", "k", "v"},
    {"FirstLineWins", "[s]\nk=one\nk=two\n", "s", "k", "one"},
    {"FirstLineWinsAcrossCase", "[s]\nK=one\nk=two\n", "s", "k", "one"},
    {"RepeatedSectionFirstWins", "[s]\nk=one\n[t]\nk=t\n[S]\nk=two\n", "s", "k", "one"},
    {"RepeatedSectionAddsKeys", "[s]\na=1\n[t]\nk=t\n[s]\nk=second\n", "s", "k", "second"},
    {"EmptyValueBeforeLaterValue", "[s]\nk=\nk=later\n", "s", "k", ""},
    {"KeyOfOtherSection", "[s]\nk=v\n[t]\nj=w\n", "t", "k", kDefault},
    {"BlanksAroundTextAndKey", "[s]\n  k \t=   spaced  text \t\n", "s", "k", "spaced  text"},
    {"BlanksAroundSectionLine", "   [ s ]   \nk=v\n", "s", "k", "v"},
    {"SectionNameWithBlank", "[account setup]\nform=Konto\n", "Account Setup", "form", "Konto"},
    {"EqualsSignInText", "[s]\nk=a = b\n", "s", "k", "a = b"},
    {"DoubleQuotesKeepBlanks", "[s]\nk=\"  padded \"\n", "s", "k", "  padded "},
    {"SingleQuotesKeepBlanks", "[s]\nk= ' x ' \n", "s", "k", " x "},
    {"EmptyQuotes", "[s]\nk=\"\"\n", "s", "k", ""},
    {"MismatchedQuotesKept", "[s]\nk=\"abc'\n", "s", "k", "\"abc'"},
    {"LoneQuoteKept", "[s]\nk=\"\n", "s", "k", "\""},
    {"InnerQuotesKept", "[s]\nk=say \"hi\"\n", "s", "k", "say \"hi\""},
    {"OnlyOuterPairRemoved", "[s]\nk=\"\"x\"\"\n", "s", "k", "\"x\""},
    {"EmptyValueIsNotDefault", "[s]\nk=\n", "s", "k", ""},
    {"BlankValueIsEmpty", "[s]\nk=  \t \n", "s", "k", ""},
    {"MissingKey", "[s]\nj=v\n", "s", "k", kDefault},
    {"MissingSection", "[t]\nk=v\n", "s", "k", kDefault},
    {"EmptyFile", "", "s", "k", kDefault},
    {"LineBeforeAnySection", "k=v\n[s]\nj=w\n", "s", "k", kDefault},
    {"LineWithoutEquals", "[s]\nk v\n", "s", "k", kDefault},
    {"LineWithoutEqualsSkipped", "[s]\nk\nk=v\n", "s", "k", "v"},
    {"UnclosedBracketKeepsSection", "[s]\n[t\nk=v\n", "s", "k", "v"},
    {"EmptyKeyName", "[s]\n=v\n", "s", "", kDefault},
    {"CrLf", "[s]\r\nk=v\r\nj=w\r\n", "s", "k", "v"},
    {"CrLfAfterQuotes", "[s]\r\nk=\" q \"\r\n", "s", "k", " q "},
    {"CrLfEmptyValue", "[s]\r\nk=\r\n", "s", "k", ""},
    {"CrLfSectionLine", "[s]\r\nk=v", "s", "k", "v"},
    {"CutAt2047", "[s]\nk=" + kLong + "\n", "s", "k", QString(2047, u'x')},
    {"Exactly2047Kept", "[s]\nk=" + QByteArray(2047, 'y'), "s", "k", QString(2047, u'y')},
    {"CutAfterQuotesRemoved", "[s]\nk=\"" + QByteArray(2047, 'z') + "\"\n", "s", "k",
     QString(2047, u'z')},
    {"Win1252HighBytes", "[s]\nk=\x80 \xE4\x9F\xE9\n", "s", "k", QString::fromUtf8("€ äŸé")},
    {"Win1252KeyName", "[s]\n\xC4nderung=x\n", "s", "\xC3\xA4NDERUNG", "x"},
    {"NoBreakSpaceIsNotBlank", "[s]\nk=\xA0:\xA0\n", "s", "k", QString::fromUtf8("\u00A0:\u00A0")},
    {"Utf8WithoutMarkReadAs1252", "[s]\nk=\xE2\x82\xAC\n", "s", "k", QString::fromUtf8("â‚¬")},
    {"Utf8WithMark", "\xEF\xBB\xBF[s]\nk=\xE2\x82\xAC \xC3\xA4\n", "s", "k",
     QString::fromUtf8("€ ä")},
    {"Utf8MarkThenSectionAtOnce", "\xEF\xBB\xBF[main]\r\nmm1=Datei\r\n", "main", "mm1", "Datei"},
    {"Utf8CutCountsCharacters", "\xEF\xBB\xBF[s]\nk=" + kEmoji.repeated(3000), "s", "k",
     QString::fromUtf8(kEmoji.repeated(2047))},
};

class LanguageFileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LanguageFileLookup, GivesExpectedText) {
    const LookupCase& c = GetParam();
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("test.lng"));
    writeAll(path, c.file);

    const LanguageFile file(path);
    // Section and key are given as UTF-8, so non-ASCII lookups such as Win1252KeyName compare by
    // character with file text read as Windows-1252.
    const QString got = file.text(QString::fromUtf8(c.section), QString::fromUtf8(c.key), kDefault);
    EXPECT_EQ(got, c.expected);
}

// gtest allows only letters, digits and underscores in these names, and the table's names keep to
// them.
INSTANTIATE_TEST_SUITE_P(Rules, LanguageFileLookup, ::testing::ValuesIn(kLookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& param) {
                             return std::string(param.param.name);
                         });

// ---------------------------------------------------------------------------

TEST(LanguageFile, MissingOrUnreadableFileGivesDefaults) {
    TempFolder dir;
    // A file that does not exist gives the default and does not throw.
    const LanguageFile missing(dir.file(QStringLiteral("nope.lng")));
    EXPECT_EQ(missing.text(QStringLiteral("main"), QStringLiteral("mm1"), kDefault), kDefault);

    // A folder where the file should be.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.lng")));
    // A folder by the file's name cannot be read as text, and gives defaults the same way.
    const LanguageFile folder(dir.file(QStringLiteral("folder.lng")));
    EXPECT_EQ(folder.text(QStringLiteral("main"), QStringLiteral("mm1"), kDefault), kDefault);

    // A default-constructed LanguageFile has no file at all.
    const LanguageFile none;
    EXPECT_EQ(none.text(QStringLiteral("main"), QStringLiteral("mm1"), kDefault), kDefault);
}

TEST(LanguageFile, KeySpellingsOfDifferentWindowsReadOneLine) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("de.lng"));
    // The two lines differ only in case; lookups with either spelling get the first one.
    writeAll(path, "[buttons]\r\ntbForward=Weiterleiten\r\ntbforward=Zweite Zeile\r\n");

    const LanguageFile file(path);
    const QString main = file.text(QStringLiteral("buttons"), QStringLiteral("tbForward"),
                                   QStringLiteral("Forward"));
    const QString view = file.text(QStringLiteral("buttons"), QStringLiteral("tbforward"),
                                   QStringLiteral("Forward"));
    EXPECT_EQ(main, QStringLiteral("Weiterleiten"));
    EXPECT_EQ(view, main);
}

TEST(LanguageFile, ReadsOnlyAtConstruction) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("de.lng"));
    writeAll(path, "[main]\nmm1=Datei\n");
    // The file is read here, once.
    const LanguageFile first(path);

    // Rewriting the file changes nothing for `first`; only a newly constructed object sees the new
    // text.
    writeAll(path, "[main]\nmm1=Fichier\n");
    EXPECT_EQ(first.text(QStringLiteral("main"), QStringLiteral("mm1"), kDefault),
              QStringLiteral("Datei"));
    const LanguageFile second(path);
    EXPECT_EQ(second.text(QStringLiteral("main"), QStringLiteral("mm1"), kDefault),
              QStringLiteral("Fichier"));
}

// keys() lists what lookups would find: the line that counts for each key,
// spelt as in the file, in file order, and nothing outside a section.
TEST(LanguageFile, KeysAreTheLinesThatCount) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("de.lng"));
    // The BOM line and the x= line come before any section, so they are not keys. MM1 repeats mm1,
    // and the line with no equals sign and the "=no key" line are not keys either. The [main]
    // section repeats [Main] with another spelling; its mm2 is listed with an empty value, spelt
    // "main" as in that line.
    writeAll(path, "\xEF\xBB\xBF; k=not a key\r\nx=before any section\r\n"
                   "[Main]\r\nmm1=Datei\r\nMM1=second line\r\nno equals sign\r\n=no key\r\n"
                   "[account setup]\r\nform=Konto\r\n[main]\r\nmm2=\r\n");
    const LanguageFile file(path);
    QStringList keys;
    for (const LanguageFile::Key& k : file.keys()) {
        keys << k.section + u'/' + k.key;
    }
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Main/mm1"), QStringLiteral("account setup/form"),
                                 QStringLiteral("main/mm2")}));
    // An object with no file lists no keys.
    EXPECT_TRUE(LanguageFile().keys().isEmpty());
}

// The observer sees every lookup, with or without a file and whether or not
// the file has the key, and no longer once it is removed.
TEST(LanguageFile, ObserverSeesEveryLookup) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("de.lng"));
    writeAll(path, "[main]\nmm1=Datei\n");
    const LanguageFile file(path);
    QStringList seen;
    // The observer is static, so it sees lookups made through any LanguageFile object, including
    // the temporary one made below.
    LanguageFile::setLookupObserver(
        [&seen](const QString& section, const QString& key, const QString& defaultText) {
            seen << section + u'/' + key + u'=' + defaultText;
        });
    EXPECT_EQ(file.text(QStringLiteral("main"), QStringLiteral("mm1"), QStringLiteral("File")),
              QStringLiteral("Datei"));
    file.text(QStringLiteral("main"), QStringLiteral("mm2"), QStringLiteral("Open MailBox"));
    // The default text is still reported when no file is loaded.
    LanguageFile().text(QStringLiteral("buttons"), QStringLiteral("ok"), QStringLiteral("OK"));
    // An empty function removes the observer, so the mm9 lookup below is not recorded.
    LanguageFile::setLookupObserver({});
    file.text(QStringLiteral("main"), QStringLiteral("mm9"), QStringLiteral("Exit"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("main/mm1=File"),
                                 QStringLiteral("main/mm2=Open MailBox"),
                                 QStringLiteral("buttons/ok=OK")}));
}

TEST(LanguageFilePath, JoinsProgramFolderLangAndName) {
    // The path is the program folder, which must end in a slash, then "lang/", the name and
    // ".lng". For example "/p/" and "Português (Brasil)" give "/p/lang/Português (Brasil).lng",
    // with the blank and the accent kept.
    EXPECT_EQ(LanguageFilePath(QStringLiteral("/opt/quillmar/"), QStringLiteral("Deutsch")),
              QStringLiteral("/opt/quillmar/lang/Deutsch.lng"));
    EXPECT_EQ(LanguageFilePath(QStringLiteral("/p/"), QStringLiteral("Portugu\u00eas (Brasil)")),
              QStringLiteral("/p/lang/Portugu\u00eas (Brasil).lng"));
}

// ---------------------------------------------------------------------------
// Shared texts.

// The numbers that have a shared text; the gaps are numbers no window reads.
std::vector<int> range(int from, int to) {
    // Both ends are included: range(9, 12) gives 9, 10, 11 and 12.
    std::vector<int> v;
    for (int i = from; i <= to; ++i) {
        v.push_back(i);
    }
    return v;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) {
        v.insert(v.end(), p.begin(), p.end());
    }
    return v;
}

// Twenty-one status bar numbers, 0 to 20.
const std::vector<int> kSbNumbers = range(0, 20);
// The message box numbers skip 9, 13, 33, 57, 69 and 70, which leaves 72 numbers.
const std::vector<int> kMbNumbers =
    join({range(0, 8), range(10, 12), range(14, 32), range(34, 56), range(58, 68), range(71, 77)});
// The caption numbers are 0, then 2 to 30, then 33 and 34, which is 32 numbers.
const std::vector<int> kCapNumbers = join({{0}, range(2, 30), {33, 34}});
const QStringList kFolderKeys = {
    QStringLiteral("_msMailbox"), QStringLiteral("_msInbox"), QStringLiteral("_msOutbox"),
    QStringLiteral("_msSent"),    QStringLiteral("_msDraft"), QStringLiteral("_msTemplate"),
    QStringLiteral("_msTrash"),   QStringLiteral("_msJunk"),  QStringLiteral("_msSaved"),
};
// The "treeview" keys of those folders, in the same order.
const QStringList kTreeKeys = {
    QStringLiteral("Mailbox"), QStringLiteral("Inbox"), QStringLiteral("Outbox"),
    QStringLiteral("Sent"),    QStringLiteral("Draft"), QStringLiteral("Templates"),
    QStringLiteral("Trash"),   QStringLiteral("Junk"),  QStringLiteral("Saved"),
};

// Every shared text with the accessor that reads it, named for messages.
std::vector<std::pair<QString, QString>> allTexts(const SharedTexts& t) {
    // The order is fixed, so lists built from two SharedTexts line up index by index. That gives
    // 145 entries: 21 + 72 + 32 + 9 + 4 + 7.
    std::vector<std::pair<QString, QString>> v;
    for (int n : kSbNumbers) {
        v.emplace_back(QStringLiteral("sb(%1)").arg(n), t.sb(n));
    }
    for (int n : kMbNumbers) {
        v.emplace_back(QStringLiteral("mb(%1)").arg(n), t.mb(n));
    }
    for (int n : kCapNumbers) {
        v.emplace_back(QStringLiteral("cap(%1)").arg(n), t.cap(n));
    }
    for (const QString& k : kFolderKeys) {
        v.emplace_back(QStringLiteral("folderName(%1)").arg(k), t.folderName(k));
    }
    for (int i = 0; i <= 3; ++i) {
        v.emplace_back(QStringLiteral("phoneKind(%1)").arg(i), t.phoneKind(i));
    }
    for (int i = 1; i <= 7; ++i) {
        v.emplace_back(QStringLiteral("notice(%1)").arg(i), t.notice(i));
    }
    return v;
}

TEST(SharedTexts, DefaultsAreTheEnglishTexts) {
    const SharedTexts t;
    // Format markers such as %s and %d are kept as plain text, for the caller to fill in.
    EXPECT_EQ(t.sb(0), QStringLiteral("Connecting to %s"));
    EXPECT_EQ(t.sb(5), QStringLiteral("Error retreiving messages"));
    EXPECT_EQ(t.sb(20), QStringLiteral("Sending permission notice..."));
    EXPECT_EQ(t.mb(0), QStringLiteral("Mailbox compacted successfully. You have saved %d KB."));
    EXPECT_EQ(t.mb(22), QStringLiteral("Don't ask me this again"));
    EXPECT_EQ(t.mb(42), QStringLiteral("Password is not valid."));
    EXPECT_EQ(t.mb(67), QStringLiteral("I use Quillmar, the e-mail client that keeps junk out by "
                                       "asking unknown senders for permission. Have a look: "
                                       "https://www.quillmar.org/"));
    EXPECT_EQ(t.mb(77), QStringLiteral("Group Name already exists."));
    EXPECT_EQ(t.cap(0), QStringLiteral("Password"));
    EXPECT_EQ(t.cap(22), QStringLiteral("----- Original Message -----"));
    EXPECT_EQ(t.cap(26), QStringLiteral("Enter approved domain (ie: @example.com):"));
    EXPECT_EQ(t.cap(34), QStringLiteral("All Folders"));
    EXPECT_EQ(t.folderName(QStringLiteral("_msMailbox")), QStringLiteral("Local Folder"));
    EXPECT_EQ(t.folderName(QStringLiteral("_msTemplate")), QStringLiteral("Templates"));
    EXPECT_EQ(t.folderName(QStringLiteral("_msSaved")), QStringLiteral("Saved"));
    EXPECT_EQ(t.phoneKind(0), QStringLiteral("Work"));
    EXPECT_EQ(t.phoneKind(3), QStringLiteral("Mobile"));
}

TEST(SharedTexts, EveryListedNumberHasAText) {
    const SharedTexts t;
    for (const auto& [name, text] : allTexts(t)) {
        // Any listed number whose default is empty fails here, and the message gives its accessor
        // name.
        EXPECT_FALSE(text.isEmpty()) << name.toStdString();
    }
}

TEST(SharedTexts, UnknownFolderKeyGivesEmptyName) {
    const SharedTexts t;
    // Folder keys match exactly, with case: "_msinbox" and the tree view spelling "Inbox" both
    // give an empty name.
    EXPECT_EQ(t.folderName(QStringLiteral("Inbox")), QString());
    EXPECT_EQ(t.folderName(QStringLiteral("_msinbox")), QString());
    EXPECT_EQ(t.folderName(QStringLiteral("Projects")), QString());
    EXPECT_EQ(t.folderName(QString()), QString());
}

TEST(SharedTexts, DefaultNoticeHasTwelveLines) {
    const SharedTexts t;
    const QStringList expected = {
        QStringLiteral("Thank you for your recent email, re: <!SUBJECT!>."),
        QString(),
        QStringLiteral("Unfortunately, your email address is not recognized as an approved "
                       "sender by my email application, Quillmar. Your message has not been "
                       "deleted, but is being held pending verification of your email address."),
        QString(),
        QStringLiteral("To ensure your message is delivered, simply reply to this email with the "
                       "verification code listed below in the subject line. This is a one-time "
                       "process. All future messages from the email address listed below will "
                       "automatically be accepted."),
        QString(),
        QStringLiteral("Address pending verification: <!FROMADDR!>"),
        QStringLiteral("Verification code: <!VERIFICATION!>"),
        QString(),
        QStringLiteral("Please be aware that if you do not verify your email address by replying "
                       "to this message within <!DAYS!> day(s), Quillmar will automatically "
                       "delete your original message."),
        QString(),
        QStringLiteral("Quillmar is a leader in client based, anti-spam technology utilizing "
                       "permissions. To learn more about Quillmar and how it can help you "
                       "eliminate all spam from your inbox, please visit <!WEBSITE!>."),
    };
    // Blank lines between paragraphs are empty strings, and the <!…!> markers stay for the caller
    // to replace.
    EXPECT_EQ(t.defaultNotice(), expected);
}

TEST(SharedTexts, NoticeFollowsLanguageFile) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("x.lng"));
    writeAll(path, "[settings]\nnotice1=Eins\nnotice4=\nnotice7=Sieben\n");
    SharedTexts t;
    t.load(LanguageFile(path));

    const QStringList lines = t.defaultNotice();
    // The size is checked first so that the indexing below cannot go out of range.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("Eins"));
    // An empty value in the file replaces the English text; it is not treated as missing.
    EXPECT_EQ(lines[6], QString()); // notice4 set empty in the file
    EXPECT_EQ(lines[7], QStringLiteral("Verification code: <!VERIFICATION!>"));
    EXPECT_EQ(lines[11], QStringLiteral("Sieben"));
}

TEST(SharedTexts, FileOverridesOnlyItsKeys) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("x.lng"));
    // "[TreeView]" and "inbox" match the "treeview" section and "Inbox" key even though the case
    // differs.
    writeAll(path, "[statusbar]\r\nsbmsg[2]=Keine neuen Nachrichten\r\n"
                   "[TreeView]\r\ninbox=Posteingang\r\n");
    // An unloaded SharedTexts keeps the English defaults to compare against.
    const SharedTexts english;
    SharedTexts t;
    t.load(LanguageFile(path));

    EXPECT_EQ(t.sb(2), QStringLiteral("Keine neuen Nachrichten"));
    EXPECT_EQ(t.folderName(QStringLiteral("_msInbox")), QStringLiteral("Posteingang"));

    const auto before = allTexts(english);
    const auto after = allTexts(t);
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].second != after[i].second) {
            ++changed;
            EXPECT_TRUE(before[i].first == QStringLiteral("sb(2)") ||
                        before[i].first == QStringLiteral("folderName(_msInbox)"))
                << before[i].first.toStdString();
        }
    }
    // Exactly two of the 145 texts change, and each of them is one of the two keys the file sets.
    EXPECT_EQ(changed, 2);
}

// A file that sets every shared key to "<section>/<key>" shows which key each
// accessor reads.
TEST(SharedTexts, EachAccessorReadsItsOwnKey) {
    QByteArray file;
    // Writes a section header, then one "key=section/key" line for each key, so every value names
    // where it came from.
    auto section = [&](const char* name, const QStringList& keys) {
        file += QByteArray("[") + name + "]\r\n";
        for (const QString& k : keys) {
            file += k.toLatin1() + "=" + name + "/" + k.toLatin1() + "\r\n";
        }
    };
    auto numbered = [](const char* format, const std::vector<int>& numbers) {
        QStringList keys;
        for (int n : numbers) {
            keys << QString::fromLatin1(format).arg(n);
        }
        return keys;
    };
    section("statusbar", numbered("sbmsg[%1]", kSbNumbers));
    section("messagebox", numbered("mbmsg[%1]", kMbNumbers));
    section("captions", numbered("cap[%1]", kCapNumbers));
    // Labels 9 to 12 feed phoneKind 0 to 3.
    section("contact", numbered("label%1", range(9, 12)));
    section("settings", numbered("notice%1", range(1, 7)));
    section("treeview", kTreeKeys);

    TempFolder dir;
    const QString path = dir.file(QStringLiteral("all.lng"));
    writeAll(path, file);
    SharedTexts t;
    t.load(LanguageFile(path));

    for (int n : kSbNumbers) {
        EXPECT_EQ(t.sb(n), QStringLiteral("statusbar/sbmsg[%1]").arg(n));
    }
    for (int n : kMbNumbers) {
        EXPECT_EQ(t.mb(n), QStringLiteral("messagebox/mbmsg[%1]").arg(n));
    }
    for (int n : kCapNumbers) {
        EXPECT_EQ(t.cap(n), QStringLiteral("captions/cap[%1]").arg(n));
    }
    for (int i = 0; i <= 3; ++i) {
        // The value read is label 9 + i, for example phoneKind(2) reads label11.
        EXPECT_EQ(t.phoneKind(i), QStringLiteral("contact/label%1").arg(9 + i));
    }
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(t.notice(i), QStringLiteral("settings/notice%1").arg(i));
    }
    for (int i = 0; i < kFolderKeys.size(); ++i) {
        EXPECT_EQ(t.folderName(kFolderKeys[i]), QStringLiteral("treeview/") + kTreeKeys[i]);
    }
}

TEST(SharedTexts, LoadsFromProgramFolderLanguageFile) {
    TempFolder dir;
    // LanguageFilePath expects the folder to end in a slash.
    const QString programFolder = dir.path() + u'/';
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("lang")));
    // MAIN and MM1 in capitals check that case does not matter. label11 starts with a 0xA0 byte,
    // which reads as a no-break space and, as phoneKind(2) shows below, is not trimmed.
    writeAll(LanguageFilePath(programFolder, QStringLiteral("Deutsch")),
             "[MAIN]\r\nMM1=&Datei\r\n[captions]\r\ncap[6]=Betreff\r\n"
             "[contact]\r\nlabel11=\xA0\x46\x61x\r\n");

    const LanguageFile file(LanguageFilePath(programFolder, QStringLiteral("Deutsch")));
    EXPECT_EQ(file.text(QStringLiteral("main"), QStringLiteral("mm1"), QStringLiteral("File")),
              QStringLiteral("&Datei"));

    SharedTexts t;
    t.load(file);
    EXPECT_EQ(t.cap(6), QStringLiteral("Betreff"));
    EXPECT_EQ(t.phoneKind(2), QString::fromUtf8("\u00A0Fax"));
    // cap(4) is not in the file, so it keeps its English text.
    EXPECT_EQ(t.cap(4), QStringLiteral("From"));

    // A language without a file keeps English.
    SharedTexts english;
    // No file exists for this language, so the load leaves every text in English.
    english.load(LanguageFile(LanguageFilePath(programFolder, QStringLiteral("Klingon"))));
    EXPECT_EQ(english.cap(6), QStringLiteral("Subject"));
}

// Numbers outside the table are a caller's mistake: empty in a release build,
// stopped by an assertion in a debug build.
TEST(SharedTextsDeathTest, UnlistedNumbers) {
    const SharedTexts t;
    struct Probe {
        const char* name;
        QString (*read)(const SharedTexts&);
    };
    // The probes are just outside each list, plus numbers in its gaps, plus INT32_MAX for the
    // phone kinds.
    const Probe probes[] = {
        {"sb(21)", [](const SharedTexts& s) { return s.sb(21); }},
        {"sb(-1)", [](const SharedTexts& s) { return s.sb(-1); }},
        {"mb(9)", [](const SharedTexts& s) { return s.mb(9); }},
        {"mb(33)", [](const SharedTexts& s) { return s.mb(33); }},
        {"mb(57)", [](const SharedTexts& s) { return s.mb(57); }},
        {"mb(69)", [](const SharedTexts& s) { return s.mb(69); }},
        {"mb(78)", [](const SharedTexts& s) { return s.mb(78); }},
        {"cap(1)", [](const SharedTexts& s) { return s.cap(1); }},
        {"cap(31)", [](const SharedTexts& s) { return s.cap(31); }},
        {"cap(35)", [](const SharedTexts& s) { return s.cap(35); }},
        {"phoneKind(-1)", [](const SharedTexts& s) { return s.phoneKind(-1); }},
        {"phoneKind(4)", [](const SharedTexts& s) { return s.phoneKind(4); }},
        {"phoneKind(max)", [](const SharedTexts& s) { return s.phoneKind(INT32_MAX); }},
        {"notice(0)", [](const SharedTexts& s) { return s.notice(0); }},
        {"notice(8)", [](const SharedTexts& s) { return s.notice(8); }},
    };
    for (const Probe& p : probes) {
#ifdef QT_NO_DEBUG
        EXPECT_EQ(p.read(t), QString()) << p.name;
#else
        // The threadsafe style runs the test binary again up to the statement instead of forking a
        // process that may have threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The assertion's message must contain "no shared text".
        EXPECT_DEATH(p.read(t), "no shared text") << p.name;
#endif
    }
}

// ---------------------------------------------------------------------------
// Robustness: whatever bytes a file holds, reading it and looking texts up
// must work and keep the promises of the lookup.

QByteArray randomFile(std::mt19937& rng) {
    // The pieces combine brackets, quotes, blanks, line ends, section and key letters, bytes that
    // are not ASCII, part UTF-8 sequences and a UTF-8 mark, so random joins hit the parser's edge
    // cases.
    static const char* const kPieces[] = {
        "[",  "]",    "=",    "\"",   "'",    "\r",       "\n",       "\r\n",
        " ",  "\t",   "s",    "S",    "k",    "K",        "a",        "[s]",
        "k=", "\x80", "\xA0", "\xFF", "\xC3", "\xE2\x82", "\xF0\x9F", "\xEF\xBB\xBF",
        ";",  "#",    "x",    "\x9F",
    };
    // There are 28 pieces.
    constexpr uint32_t kPieceCount = sizeof(kPieces) / sizeof(kPieces[0]);
    QByteArray out;
    // A quarter of the files start with a UTF-8 mark.
    if (rng() % 4 == 0) {
        out += "\xEF\xBB\xBF";
    }
    // Each file is made of 0 to 199 pieces.
    const uint32_t pieces = rng() % 200;
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint32_t r = rng();
        if (r % 97 == 0) {
            // A run of 2000 to 2199 letters, which may go past the 2047-character cut.
            out += QByteArray(int(2000 + rng() % 200), 'L'); // past the length limit
        } else if (r % 31 == 0) {
            out += '\0';
        } else {
            out += kPieces[r % kPieceCount];
        }
    }
    return out;
}

TEST(LanguageFileFuzz, ArbitraryBytesNeverBreakLookups) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("fuzz.lng"));
    // A fixed seed makes every run produce the same files, so the round number in a failure can be
    // repeated.
    std::mt19937 rng(20240611u);
    const QString sections[] = {QStringLiteral("s"), QStringLiteral("S"), QStringLiteral("a"),
                                QString(), QStringLiteral("[s]")};
    const QString keys[] = {QStringLiteral("k"), QStringLiteral("K"), QStringLiteral("a"),
                            QString(), QStringLiteral("s")};

    // Three thousand rounds, each written to the same path and read by a new LanguageFile.
    for (int round = 0; round < 3000; ++round) {
        const QByteArray bytes = randomFile(rng);
        writeAll(path, bytes);
        const LanguageFile file(path);

        // A section name made of letters the generator never writes is absent.
        ASSERT_EQ(file.text(QStringLiteral("zzz"), QStringLiteral("k"), kDefault), kDefault)
            << "round " << round;
        for (const QString& section : sections) {
            for (const QString& key : keys) {
                const QString got = file.text(section, key, kDefault);
                // A text never holds a line end, whatever CR and LF bytes the file mixes in.
                ASSERT_FALSE(got.contains(u'\n')) << "round " << round;
                // Length is counted in code points, so a surrogate pair counts as one character.
                ASSERT_LE(got.toUcs4().size(), LanguageFile::MaxTextLength) << "round " << round;
                // Case does not matter, in the lookup either.
                ASSERT_EQ(got, file.text(section.toUpper(), key.toUpper(), kDefault))
                    << "round " << round;
            }
        }
    }
}

} // namespace
} // namespace qm
