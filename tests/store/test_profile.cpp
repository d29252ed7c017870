// The profile store: built-in values, a full save and load, what the
// stream's rules do to emptied texts, and the two password helpers.

#include "store/PasswordDigest.h"
#include "store/Profile.h"

#include "platform/Error.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace qm;
using namespace qm::stream;
using qm::test::TempFolder;

namespace {

// Gives every published property of `o` a value unlike its built-in one,
// derived from `seed` and the property's position.
void changeEverything(Streamable& o, int seed) {
    // i numbers the properties from 1, so n = seed * 1000 + i differs per property and per seed;
    // with seed 1, the third property gets n = 1003.
    int i = 0;
    for (const PropertyInfo& p : o.streamClass().properties()) {
        ++i;
        const int n = seed * 1000 + i;
        switch (p.kind) {
        case Kind::Integer:
            // Tag stays 0, while every other integer gets n * 37 - 20000; for example, n = 1003
            // gives 17111.
            p.setInt(o, p.name == "Tag" ? 0 : n * 37 - 20000);
            break;
        case Kind::Boolean:
            // Booleans are negated, so each one differs from its built-in value whatever that
            // value is.
            p.setInt(o, !p.getInt(o));
            break;
        case Kind::Enumeration:
            // Moves to the next identifier, wrapping round to the first one after the last.
            p.setInt(o, (p.getInt(o) + 1) % p.identifiers->size());
            break;
        case Kind::Set:
            p.setInt(o, 0b1010);
            break;
        case Kind::CharSet:
            p.setInt(o, 238);
            break;
        case Kind::DateTime:
            p.setDouble(o, 45000.5 + n);
            break;
        case Kind::Int64:
            p.setInt(o, 5000000000LL + n);
            break;
        case Kind::String:
            // A Component's Name gets a plain "other" plus n. Every other string mixes the
            // property name, n and non-ASCII characters, so the text encoding is exercised.
            if (p.name == "Name" && dynamic_cast<Component*>(&o)) {
                p.setString(o, QStringLiteral("other%1").arg(n)); // component names are ASCII
            } else {
                p.setString(o,
                            QString::fromUtf8("%1 – %2 ü").arg(QString::fromLatin1(p.name)).arg(n));
            }
            break;
        case Kind::StringList:
            // Replaces the list with two entries, one of them non-ASCII.
            p.stringList(o) = {QStringLiteral("a%1").arg(n), QString::fromUtf8("é")};
            break;
        case Kind::Collection:
            // Appends two items to each collection and fills each one with its own seed; with seed
            // 1 these are 11 and 12.
            for (int k = 0; k < 2; ++k) {
                changeEverything(p.collection(o).appendNew(), seed * 10 + k + 1);
            }
            break;
        case Kind::SubObject:
            // Sub-objects get seed + 7, so their numbers differ from those of the owner.
            changeEverything(p.subObject(o), seed + 7);
            break;
        case Kind::ComponentRef:
            p.setString(o, QStringLiteral("fmMain.TreeView"));
            break;
        }
    }
}

} // namespace

TEST(Profile, BuiltInValues) {
    TtwProfile p;
    EXPECT_EQ(p.Name, QStringLiteral("twProfile"));
    EXPECT_EQ(p.Left, 392);
    EXPECT_EQ(p.Top, 160);
    EXPECT_EQ(p.Version, QStringLiteral("1.12.68"));
    EXPECT_EQ(p.PrivateHotKey.oKey, 80);
    EXPECT_TRUE(p.PrivateHotKey.cKey);
    EXPECT_EQ(p.ReturnReceipt, rrNever);
    EXPECT_EQ(p.CompFontChar, 1);
    // Sound is an absolute path ending in notify.wav, and the file itself is not expected to
    // exist.
    EXPECT_TRUE(QDir::isAbsolutePath(p.Sound));
    EXPECT_TRUE(p.Sound.endsWith(QStringLiteral("/notify.wav")));
    EXPECT_FALSE(QFile::exists(p.Sound));
    EXPECT_EQ(p.labelText(4), QStringLiteral("To Do"));
    EXPECT_EQ(p.labelColor(2), 4227327);

    // JunkCharacters holds 69 characters: the five listed here, then U+00C0 at index 5, and U+00FF
    // last.
    const QString junk = p.JunkCharacters;
    ASSERT_EQ(junk.size(), 69);
    EXPECT_EQ(junk.left(5), QString::fromUtf8("^|~µ¿"));
    EXPECT_EQ(junk[5], QChar(0xC0));
    EXPECT_EQ(junk[68], QChar(0xFF));

    // The class lists 28 account properties, and the trusted authentication
    // server after them; 5 of the hot key.
    EXPECT_EQ(TAccount::staticStreamClass().properties().size(), 29u);
    EXPECT_EQ(THotKey_Private::staticStreamClass().properties().size(), 5u);
}

TEST(Profile, FileOfAFreshProfileStartsAsExpected) {
    TtwProfile p;
    const QByteArray bytes = writeObject(p);
    // Built with explicit lengths because the bytes contain zeros, and a plain C string would end
    // at the first zero.
    const QByteArray start = QByteArray("TPF0\x0aTtwProfile\x09twProfile\x08"
                                        "Accounts\x0e\x00",
                                        36) +
                             QByteArray("\x07Version\x06\x07"
                                        "1.12.68");
    EXPECT_TRUE(bytes.startsWith(start)) << bytes.left(60).toHex(' ').toStdString();
    EXPECT_TRUE(bytes.contains(QByteArray("\x12PrivateHotKey.cKey\x09")));
    EXPECT_TRUE(bytes.contains(QByteArray("\x0dReturnReceipt\x07\x07rrNever")));
    EXPECT_TRUE(bytes.contains(QByteArray("\x0d"
                                          "CompFontStyle\x0b\x00",
                                          16)));
    // JunkSuspend is never written into the stream.
    EXPECT_FALSE(bytes.contains("JunkSuspend"));
    EXPECT_FALSE(bytes.contains("\x08Password")); // no mailbox password set
    // Either of the two endings shown is accepted for the Top value.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x04Left\x03\x88\x01\x03Top\x02\xa0\x00\x00", 16)) ||
                bytes.endsWith(QByteArray("\x04Left\x03\x88\x01\x03Top\x03\xa0\x00\x00\x00", 17)));
}

// Every property is changed, saved and loaded again. Simple kinds are compared one by one, and
// JunkSuspend, set before saving, must load as 0. Compound kinds are checked after the loop, and
// the test ends by comparing the bytes written for both objects.
TEST(Profile, EveryPropertyChangedSurvivesSaveAndLoad) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("profile.dat"));
    TtwProfile saved;
    changeEverything(saved, 1);
    saved.JunkSuspend = 45999.0;
    saveProfileFile(saved, path);

    TtwProfile loaded;
    loadProfileFile(loaded, path);
    const auto& props = TtwProfile::staticStreamClass().properties();
    for (const PropertyInfo& p : props) {
        if (p.name == "JunkSuspend") {
            EXPECT_EQ(p.getDouble(loaded), 0.0) << "never stored";
            continue;
        }
        switch (p.kind) {
        case Kind::String:
            EXPECT_EQ(p.getString(loaded), p.getString(saved)) << p.name.constData();
            break;
        case Kind::DateTime:
            EXPECT_EQ(p.getDouble(loaded), p.getDouble(saved)) << p.name.constData();
            break;
        case Kind::Collection:
        case Kind::SubObject:
        case Kind::StringList:
            // These compound kinds are covered by the Accounts and PrivateHotKey checks below and
            // by the final comparison of the streams.
            break;
        default:
            EXPECT_EQ(p.getInt(loaded), p.getInt(saved)) << p.name.constData();
        }
    }
    ASSERT_EQ(loaded.Accounts.size(), 2);
    EXPECT_EQ(loaded.Accounts[0], saved.Accounts[0]);
    EXPECT_EQ(loaded.Accounts[1], saved.Accounts[1]);
    EXPECT_EQ(loaded.PrivateHotKey, saved.PrivateHotKey);
    // Saving leaves JunkSuspend unchanged in memory.
    EXPECT_EQ(saved.JunkSuspend, 45999.0) << "saving keeps the suspension of this run";
    // Identical bytes also cover the string lists that the loop passed over.
    EXPECT_EQ(writeObject(loaded), writeObject(saved));
}

// Texts cleared before saving come back from the load with their built-in values, except
// PrivacyBccText, which stays empty.
TEST(Profile, EmptiedTextsComeBackWithTheirBuiltInValues) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("profile.dat"));
    TtwProfile p;
    p.StartFolder.clear();
    p.Sound.clear();
    p.CompFontName.clear();
    p.CompQuoteChar.clear();
    p.Language.clear();
    p.CharSet.clear();
    p.Label3Text.clear();
    p.JunkCharacters.clear();
    p.PrivacyBccText.clear();
    saveProfileFile(p, path);

    TtwProfile loaded;
    loadProfileFile(loaded, path);
    const TtwProfile builtIn;
    EXPECT_EQ(loaded.StartFolder, QStringLiteral("_msInbox"));
    EXPECT_EQ(loaded.Sound, builtIn.Sound);
    EXPECT_EQ(loaded.CompFontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(loaded.CompQuoteChar, QStringLiteral(">"));
    EXPECT_EQ(loaded.Language, QStringLiteral("English"));
    EXPECT_EQ(loaded.CharSet, QStringLiteral("Western (ISO-8859-1)"));
    EXPECT_EQ(loaded.Label3Text, QStringLiteral("Personal"));
    EXPECT_EQ(loaded.JunkCharacters, builtInJunkCharacters());
    EXPECT_TRUE(loaded.PrivacyBccText.isEmpty());
}

// The Password property is written only once the account holds a password. Remember is still false
// when the scrambled password is set, and the property appears then.
TEST(Profile, AccountWithoutRememberedPasswordStoresNone) {
    TtwProfile p;
    TAccount& a = p.Accounts.append();
    a.Account = QStringLiteral("home");
    a.Remember = false;
    const QByteArray bytes = writeObject(p);
    EXPECT_FALSE(bytes.contains("\x08Password"));
    a.Password = ScramblePassword(QStringLiteral("pw"));
    EXPECT_TRUE(writeObject(p).contains("\x08Password"));
}

TEST(Profile, PropertiesOfANewerVersionArePassedOver) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("profile.dat"));
    // A newer version's profile: an unknown value of each shape among known ones.
    const QByteArray data = QByteArray("TPF0\x0aTtwProfile\x09twProfile", 25) +
                            "\x0c"
                            "CheckMinutes\x02\x07" +
                            "\x0a"
                            "FutureFlag\x09" +
                            QByteArray("\x0b"
                                       "FutureItems\x0e\x01\x01X\x02\x01\x00\x00",
                                       20) +
                            QByteArray("\x0e"
                                       "Future.Strings\x01\x06\x01z\x00",
                                       20) +
                            QByteArray("\x0dPrivateHotKey\x0d", 15) +
                            "\x10PrivateHotKey.zz\x02\x01" +
                            "\x08Language\x06\x07"
                            "Deutsch" +
                            QByteArray("\x00\x00", 2);
    // Writes the raw bytes without going through the stream writer.
    qm::test::writeAll(path, data);
    TtwProfile p;
    loadProfileFile(p, path);
    EXPECT_EQ(p.CheckMinutes, 7);
    EXPECT_EQ(p.Language, QStringLiteral("Deutsch"));

    // Other stores stay strict about unknown properties.
    TtwProfile strict;
    try {
        LoadFromFile(strict, path);
        // Reached only when LoadFromFile does not throw.
        FAIL();
    } catch (const Error& e) {
        // The error names FutureFlag, the first unknown property in the stream.
        EXPECT_EQ(e.message(), QStringLiteral("Property FutureFlag does not exist"));
    }
}

TEST(Profile, DamagedFileFailsWithTheReadersMessage) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("profile.dat"));
    TtwProfile p;
    QByteArray bytes = writeObject(p);
    // Halving the stream leaves it cut off mid-way, so the reader runs out of bytes.
    bytes.truncate(bytes.size() / 2);
    qm::test::writeAll(path, bytes);
    try {
        loadProfileFile(p, path);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Stream read error"));
    }
}

// Scrambling twice gives back each text: empty, ASCII with DEL, Latin text with the euro sign, CJK
// text with an emoji outside the BMP, and two C1 characters. For "hunter2", every scrambled
// character stays within 0x20 to 0x7F.
TEST(Passwords, ScramblingIsItsOwnInverse) {
    const QStringList texts = {QString(),
                               QStringLiteral("secret"),
                               QStringLiteral(" !\"#~\x7f"),
                               QString::fromUtf8("€uro – ÿ ß"),
                               QString::fromUtf8("日本語 and 😀"),
                               QString(QChar(0x81)) + QChar(0x9D)};
    for (const QString& t : texts) {
        EXPECT_EQ(ScramblePassword(ScramblePassword(t)), t) << t.toStdString();
    }
    const QString s = ScramblePassword(QStringLiteral("hunter2"));
    EXPECT_NE(s, QStringLiteral("hunter2"));
    for (QChar c : s) {
        EXPECT_GE(c.unicode(), 0x20) << "printable stays printable";
        EXPECT_LT(c.unicode(), 0x80);
    }
}

// The digest is the upper-case hex MD5 of the text's bytes. "café €" is hashed as the single bytes
// E9 and 80 for é and €, while the Cyrillic text is expected to be hashed as its UTF-8 bytes.
TEST(Passwords, DigestIsUpperCaseMd5OfTheCodePageBytes) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {QString(), QByteArray()},
        {QStringLiteral("secret"), QByteArray("secret")},
        {QString::fromUtf8("café €"), QByteArray("caf\xe9 \x80")},
        {QString::fromUtf8("пароль"), QString::fromUtf8("пароль").toUtf8()},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(c.bytes, QCryptographicHash::Md5).toHex().toUpper());
        EXPECT_EQ(PasswordDigest(c.text), expected);
    }
    // Fixed values pin the digests of the empty text and of "secret", apart from
    // QCryptographicHash.
    EXPECT_EQ(PasswordDigest(QString()), QStringLiteral("D495655882F9D46F63A4F23FEACB0C09"));
    EXPECT_EQ(PasswordDigest(QStringLiteral("secret")),
              QStringLiteral("5EBE2294ECD0E0F08EAB7690D2A6EE69"));
}
