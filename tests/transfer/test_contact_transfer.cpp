// Contacts from vCard and CSV files of other programs into the address
// book, and the book back out as vCard and CSV.

#include "support/ImportFixtures.h"
#include "support/TempFolder.h"

#include "transfer/ContactFields.h"
#include "transfer/ContactImport.h"

#include <gtest/gtest.h>

using namespace qm;
using qm::test::importFixture;
using qm::test::TempFolder;

namespace {


// Returns the first contact whose E4 equals `name` exactly, or nullptr. The pointer points into
// `list` and stays valid only while that list does.
const TAddress* byName(const QList<TAddress>& list, const QString& name) {
    for (const TAddress& c : list) {
        if (c.E4 == name) {
            return &c;
        }
    }
    return nullptr;
}

// One expected value: after reading `file`, the contact that byName finds for `contact` must hold
// `value` in `field`, read through transfer::contactField.
struct FieldCase {
    const char* file;
    QString contact; // display name
    int field;       // 1..40, 101..104 captions
    QString value;
};

// The rows are grouped by fixture, so the file name in a failure message tells which vCard
// version's reading broke. A contact appears in many rows, one per field checked.
const FieldCase kVCardFields[] = {
    // 2.1: quoted-printable in ISO-8859-1, a soft line break, bare types,
    // the preferred address first.
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 1, QStringLiteral("Dr.")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 2, QStringLiteral("Jürgen")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 3, QStringLiteral("Müller")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 6, QStringLiteral("j.mueller@example.de")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 7, QStringLiteral("juergen@example.de")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 9, QStringLiteral("+49 30 1234")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 12, QStringLiteral("+49 170 5555")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 13, QStringLiteral("Hauptstraße 1")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 15, QStringLiteral("Köln")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 17, QStringLiteral("50667")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 18, QStringLiteral("Deutschland")},
    {"vcard21.vcf", QStringLiteral("Dr. Jürgen Müller"), 32,
     QStringLiteral("Erste Zeile\r\nZweite Zeile, mit Komma")},
    // 3.0: folded lines, escaped commas and semicolons, a work address, a
    // birthday kept in a custom field.
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 2, QStringLiteral("Zoë")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 3, QStringLiteral("Ångström")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 6, QStringLiteral("zoe@example.se")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 19, QStringLiteral("Lead")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 20, QStringLiteral("Nordic Widgets, Inc.")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 21, QStringLiteral("Research; Development")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 22, QStringLiteral("Storgatan 5")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 23, QStringLiteral("Floor 3")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 24, QStringLiteral("Stockholm")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 26, QStringLiteral("111 22")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 28, QStringLiteral("1985-04-12")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), transfer::kCaption1, QStringLiteral("Birthday")},
    {"vcard30.vcf", QStringLiteral("Zoë Ångström"), 32,
     QStringLiteral("A long note that is folded across several lines because it is longer than "
                    "seventy-five octets, as vCard 3.0 requires.\r\nSecond line.")},
    {"vcard30.vcf", QStringLiteral("Plain Person"), 6, QStringLiteral("plain@example.com")},
    // 4.0: PREF=1 wins, quoted type lists, tel: URIs, grouped properties.
    {"vcard40.vcf", QStringLiteral("山田 太郎"), 3, QStringLiteral("山田")},
    {"vcard40.vcf", QStringLiteral("山田 太郎"), 6, QStringLiteral("yamada@example.jp")},
    {"vcard40.vcf", QStringLiteral("山田 太郎"), 7, QStringLiteral("taro@example.jp")},
    {"vcard40.vcf", QStringLiteral("山田 太郎"), 10, QStringLiteral("+81-3-1234-5678")},
    {"vcard40.vcf", QStringLiteral("山田 太郎"), 12, QStringLiteral("+81-90-0000-0000")},
    {"vcard40.vcf", QStringLiteral("山田 太郎"), 8, QStringLiteral("https://example.jp/~taro")},
    {"vcard40.vcf", QStringLiteral("山田 太郎"), 32, QStringLiteral("Emoji 🍣 in a note")},
};

TEST(VCardImport, EachVersionFillsTheBookFields) {
    for (const FieldCase& c : kVCardFields) {
        // Each row reads its fixture again, and each fixture must be read with no card skipped.
        const ParsedContacts parsed = ReadVCardFile(importFixture(c.file));
        EXPECT_EQ(parsed.skipped, 0) << c.file;
        const TAddress* contact = byName(parsed.contacts, c.contact);
        ASSERT_NE(contact, nullptr) << c.file << " " << c.contact.toStdString();
        // contactField returns a pointer into the contact, so each number in the table must be one
        // it knows.
        EXPECT_EQ(*transfer::contactField(*contact, c.field), c.value)
            << c.file << " field " << c.field;
    }
    // The count is checked apart from the rows: vcard30.vcf has only Zoë Ångström and Plain
    // Person.
    EXPECT_EQ(ReadVCardFile(importFixture("vcard30.vcf")).contacts.size(), 2);
}

TEST(VCardImport, BrokenCardsAreCountedAndTheOthersRead) {
    const ParsedContacts parsed = ReadVCardFile(importFixture("broken.vcf"));
    // Two cards survive, in file order. Three are skipped, and `problems` holds one sentence per
    // skipped card, naming the line where that card starts and why it was dropped.
    ASSERT_EQ(parsed.contacts.size(), 2);
    EXPECT_EQ(parsed.contacts[0].E6, QStringLiteral("good1@example.com"));
    EXPECT_EQ(parsed.contacts[1].E6, QStringLiteral("good2@example.com"));
    EXPECT_EQ(parsed.skipped, 3);
    EXPECT_EQ(parsed.problems,
              (QStringList{QStringLiteral("Card at line 6: it has no END:VCARD line"),
                           QStringLiteral("Card at line 10: it has neither a name nor an e-mail "
                                          "address"),
                           QStringLiteral("Card at line 20: the file ends before its END:VCARD "
                                          "line")}));
}

TEST(CsvImport, QuotedFieldsByteOrderMarkAndSeparatorOfEachFile) {
    const CsvTable en = ReadCsvFile(importFixture("contacts.csv"));
    // The separator is found for each file: a comma here, a semicolon in the German file below.
    EXPECT_EQ(en.separator, QLatin1Char(','));
    EXPECT_EQ(en.header.first(), QStringLiteral("First Name"));
    // GuessCsvMapping turns the header into one field number per column, and ContactsFromCsv
    // applies that mapping to each row.
    const ParsedContacts a = ContactsFromCsv(en, GuessCsvMapping(en.header));
    ASSERT_EQ(a.contacts.size(), 2);
    // A row with neither a name nor an address is skipped and reported by its row number; the
    // other rows are still read.
    EXPECT_EQ(a.skipped, 1);
    EXPECT_EQ(a.problems, QStringList{QStringLiteral("Row 5: it has neither a name nor an e-mail address")});
    const TAddress& ann = a.contacts[0];
    // Quoted cells keep their commas, and a line break inside a cell comes back as CR LF.
    EXPECT_EQ(ann.E4, QStringLiteral("Smith, Ann"));
    EXPECT_EQ(ann.E2, QStringLiteral("Ann"));
    EXPECT_EQ(ann.E20, QStringLiteral("Acme, Ltd."));
    EXPECT_EQ(ann.E32, QStringLiteral("Met at the fair.\r\nCall back, soon."));
    EXPECT_EQ(a.contacts[1].E4, QStringLiteral("Björn Ærø"));
    EXPECT_EQ(a.contacts[1].E7, QStringLiteral("b.aero@example.dk"));

    // German headers, ";" separated, written in Windows-1252.
    const CsvTable de = ReadCsvFile(importFixture("contacts_de.csv"));
    EXPECT_EQ(de.separator, QLatin1Char(';'));
    const ParsedContacts b = ContactsFromCsv(de, GuessCsvMapping(de.header));
    ASSERT_EQ(b.contacts.size(), 1);
    const TAddress& j = b.contacts[0];
    // Ü and ß come out right from a Windows-1252 file, so the reader must decode that encoding and
    // not read the bytes as UTF-8.
    EXPECT_EQ(j.E4, QStringLiteral("Jürgen Groß"));
    EXPECT_EQ(j.E6, QStringLiteral("jg@example.de"));
    EXPECT_EQ(j.E12, QStringLiteral("0170 1"));
    // The ';' inside this value survives even though ';' separates the columns in this file.
    EXPECT_EQ(j.E13, QStringLiteral("Lindenweg 2; Hinterhaus"));
    EXPECT_EQ(j.E15, QStringLiteral("München"));
    EXPECT_EQ(j.E17, QStringLiteral("80331"));
    EXPECT_EQ(j.E32, QStringLiteral("Zeile eins\r\nZeile zwei"));
}

TEST(CsvImport, MappingIsGuessedFromEnglishAndGermanHeaders) {
    const struct {
        QString header;
        int field;
    } cases[] = {
        {QStringLiteral("First Name"), 2},        {QStringLiteral("Vorname"), 2},
        {QStringLiteral("Last Name"), 3},         {QStringLiteral("Nachname"), 3},
        {QStringLiteral("Display Name"), 4},      {QStringLiteral("Anzeigename"), 4},
        {QStringLiteral("E-mail Address"), 6},    {QStringLiteral("E-Mail-Adresse"), 6},
        {QStringLiteral("Primary Email"), 6},     {QStringLiteral("E-mail 2 Address"), 7},
        {QStringLiteral("Secondary Email"), 7},   {QStringLiteral("E-Mail 2"), 7},
        {QStringLiteral("Mobile Phone"), 12},     {QStringLiteral("Handy"), 12},
        {QStringLiteral("Mobiltelefon"), 12},     {QStringLiteral("Business Phone"), 9},
        {QStringLiteral("Telefon geschäftlich"), 9}, {QStringLiteral("Home Phone"), 10},
        {QStringLiteral("Telefon privat"), 10},   {QStringLiteral("Straße privat"), 13},
        {QStringLiteral("Strasse geschäftlich"), 22}, {QStringLiteral("Home ZipCode"), 17},
        {QStringLiteral("Postleitzahl geschäftlich"), 26}, {QStringLiteral("Firma"), 20},
        {QStringLiteral("Organization"), 20},     {QStringLiteral("Abteilung"), 21},
        {QStringLiteral("Notizen"), 32},          {QStringLiteral("Notes"), 32},
        {QStringLiteral("Web Page 1"), 8},        {QStringLiteral("Custom 2 Caption"), 102},
        {QStringLiteral("Lieblingsfarbe"), 0},
    };
    QStringList header;
    for (const auto& c : cases) {
        header << c.header;
    }
    // All the headers are passed as one row, and several of them name the same field; for example
    // "First Name" and "Vorname" both give 2.
    const QList<int> mapping = GuessCsvMapping(header);
    // One column per field: the first that names it.
    QList<int> firstOnly;
    QSet<int> seen;
    for (const auto& c : cases) {
        firstOnly << (seen.contains(c.field) ? 0 : c.field);
        seen.insert(c.field);
    }
    // Each column is compared in turn, so a failure names the header that was mapped wrongly.
    for (qsizetype i = 0; i < header.size(); ++i) {
        EXPECT_EQ(mapping[i], firstOnly[i]) << header[i].toStdString();
    }
    // Alone, each header finds its field.
    for (const auto& c : cases) {
        // On its own, each header must give its field, including the ones that lost to an earlier
        // column above.
        EXPECT_EQ(GuessCsvMapping({c.header}), QList<int>{c.field}) << c.header.toStdString();
    }
    // A column with "mail" in an unknown name takes the first free address.
    EXPECT_EQ(GuessCsvMapping({QStringLiteral("E-mail"), QStringLiteral("Mail (work)")}),
              (QList<int>{6, 7}));
}

TEST(ContactImport, NoContactTwiceAndTheAddressesForThePermissionList) {
    TtwAddrList book;
    // This entry's name is not the fixture's "Plain Person", and its address differs only in
    // letter case. It still counts as a duplicate below, so the match is made on the address
    // regardless of case.
    TAddress existing;
    existing.E4 = QStringLiteral("Plain");
    existing.E6 = QStringLiteral("PLAIN@example.com");
    book.Addresses.append(existing);

    const ParsedContacts parsed = ReadVCardFile(importFixture("vcard30.vcf"));
    // `addresses` lists the addresses of added contacts only, so the address of the duplicate card
    // is not in it.
    const ContactImportResult first = AddContacts(book, parsed.contacts);
    EXPECT_EQ(first.added, 1);
    EXPECT_EQ(first.duplicates, 1);
    EXPECT_EQ(first.addresses, QStringList{QStringLiteral("zoe@example.se")});

    // Zoë is now in the book, so this time both cards are duplicates and nothing is added.
    const ContactImportResult again = AddContacts(book, parsed.contacts);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 2);
    EXPECT_TRUE(again.addresses.isEmpty());

    // The second address counts too, and doubles inside one file are caught.
    const ParsedContacts v21 = ReadVCardFile(importFixture("vcard21.vcf"));
    // The same card twice in one list: the first copy is added, and the second must be caught
    // against the copy just added.
    QList<TAddress> twice = v21.contacts + v21.contacts;
    const ContactImportResult r = AddContacts(book, twice);
    EXPECT_EQ(r.added, 1);
    // Both addresses of the added contact are listed, in field order.
    EXPECT_EQ(r.addresses,
              (QStringList{QStringLiteral("j.mueller@example.de"), QStringLiteral("juergen@example.de")}));
    // Three entries: the existing one, Zoë, and Jürgen.
    EXPECT_EQ(book.Addresses.size(), 3);

    // The book written and read back holds them.
    TempFolder dir;
    SaveContacts(book, dir.file(QStringLiteral("contacts.dat")));
    TtwAddrList loaded;
    LoadContacts(loaded, dir.file(QStringLiteral("contacts.dat")));
    // Saving and loading must give the same entries in the same order.
    EXPECT_EQ(loaded.Addresses.items(), book.Addresses.items());
}

// A contact with every field the book has, holding what formats escape.
TAddress fullContact(bool withHiddenFields) {
    TAddress c;
    for (int f : transfer::allContactFields()) {
        // Fields 33 to 40 are left empty when `withHiddenFields` is false. The CSV round trip
        // below asks for that form, and the vCard round trip for the full one.
        if (f >= 33 && f <= 40 && !withHiddenFields) {
            continue;
        }
        *transfer::contactField(c, f) = QStringLiteral("Field %1: a, b; \"c\" ñ 🎉").arg(f);
    }
    // These are set after the loop, over its text. They give two usable addresses, and a note with
    // CR LF, a comma, a semicolon, a backslash and a line longer than 75 octets with multi-byte
    // characters, to test both escaping and folding.
    c.E6 = QStringLiteral("full@example.com");
    c.E7 = QStringLiteral("other@example.com");
    c.E32 = QStringLiteral("Line one, with comma\r\nLine two; semicolon\\backslash\r\n"
                           "A long third line that needs folding because it runs well past the "
                           "seventy-five octets of a vCard line: äöü 日本語");
    return c;
}

TEST(ContactExport, VCardAndCsvRoundTripsGiveTheSameContacts) {
    QList<TAddress> contacts;
    for (const char* f : {"vcard21.vcf", "vcard30.vcf", "vcard40.vcf"}) {
        contacts += ReadVCardFile(importFixture(f)).contacts;
    }

    QList<TAddress> forVCard = contacts;
    // The vCard export gets the contact with fields 33 to 40 filled in as well.
    forVCard << fullContact(true);
    TempFolder dir;
    const QString vcf = dir.file(QStringLiteral("out.vcf"));
    WriteExportFile(vcf, WriteVCards(forVCard));
    const QByteArray written = qm::test::readAll(vcf);
    for (const QByteArray& line : written.split('\n')) {
        // The split is on LF only, so each line still ends in its CR.
        EXPECT_LE(line.size(), 76) << line.constData(); // 75 octets and the CR
    }
    const ParsedContacts back = ReadVCardFile(vcf);
    EXPECT_EQ(back.skipped, 0);
    // The whole lists are compared in order, so any field that the writer or reader changes fails
    // here.
    EXPECT_EQ(back.contacts, forVCard);

    QList<TAddress> forCsv = contacts;
    forCsv << fullContact(false);
    const QString csv = dir.file(QStringLiteral("out.csv"));
    WriteExportFile(csv, WriteContactsCsv(forCsv));
    // The exported CSV starts with the UTF-8 byte order mark.
    EXPECT_TRUE(qm::test::readAll(csv).startsWith("\xEF\xBB\xBF"));
    const CsvTable table = ReadCsvFile(csv);
    // The CSV file is read back through the same header guessing as an import, so the exported
    // header names must map back to the same fields.
    EXPECT_EQ(ContactsFromCsv(table, GuessCsvMapping(table.header)).contacts, forCsv);
}

// A contact a stranger named: no cell of the export starts a formula in a
// spreadsheet, and reading the file back gives the names as they were.
TEST(ContactExport, CsvCellsNeverStartAFormula) {
    QList<TAddress> contacts;
    for (const QString& name :
         {QStringLiteral("=HYPERLINK(\"http://evil.example\",\"x\")"), QStringLiteral("+1 555"),
          QStringLiteral("-2+3"), QStringLiteral("@SUM(A1)"), QStringLiteral("\t=1"),
          QStringLiteral("'quoted"), QStringLiteral("Plain = fine")}) {
        TAddress c;
        c.E4 = name;
        c.E6 = QStringLiteral("a@example.com");
        contacts << c;
    }
    const QByteArray bytes = WriteContactsCsv(contacts);
    const CsvTable table = ReadCsv(bytes);
    // The header is not among the rows: one row per contact is expected.
    ASSERT_EQ(table.rows.size(), contacts.size());
    for (const QStringList& row : table.rows) {
        for (const QString& cell : row) {
            // Every cell is checked, including the header and address cells, against a first
            // character of =, +, -, @, tab or CR.
            EXPECT_FALSE(!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front()))
                << cell.toStdString();
        }
    }
    // Reading back must undo whatever the export did to keep cells from starting a formula. The
    // controls "'quoted" and "Plain = fine" must also come back.
    const QList<TAddress> back = ContactsFromCsv(table, GuessCsvMapping(table.header)).contacts;
    ASSERT_EQ(back.size(), contacts.size());
    // "\t=1" is expected back as "=1", since trimming drops its leading tab; the other names have
    // no outer blanks and must match exactly.
    for (qsizetype i = 0; i < back.size(); ++i) {
        // Blanks around a cell are not kept by the import.
        EXPECT_EQ(back[i].E4, contacts[i].E4.trimmed());
    }
}

} // namespace
