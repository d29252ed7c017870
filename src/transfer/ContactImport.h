#pragma once

// Contacts from and to other programs: vCard files (2.1, 3.0, 4.0) and CSV
// tables with a header row, read into the address book's contact fields;
// adding them to the book without doubles; writing the book as vCard 3.0
// or CSV with the same column names the reader recognises.

#include "ProblemTexts.h"
#include "TransferControl.h"

#include "store/AddressBook.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

// Contacts read from a file, and what could not be read.
struct ParsedContacts {
    QList<TAddress> contacts;
    qint64 skipped = 0;   // cards or rows left out
    QStringList problems; // one line per card or row left out, with where it is
};

// ---- vCard ----

// Reads every card of a vCard file. Folded lines, quoted-printable values
// with their soft line breaks and CHARSET parameters (2.1), escaped commas,
// semicolons and line breaks are undone. A card that is broken (no END, a
// BEGIN inside a card, no name and no address) is left out and counted;
// the cards around it are read.
ParsedContacts ReadVCards(const QByteArray& bytes, const ProblemTexts& texts = englishProblemText);
// Raises "Cannot open file ...".
ParsedContacts ReadVCardFile(const QString& path, const ProblemTexts& texts = englishProblemText);
// The contacts as vCard 3.0, lines ending CR LF, folded at 75 octets.
QByteArray WriteVCards(const QList<TAddress>& contacts);

// ---- CSV ----

// A CSV table: the header row and the data rows.
struct CsvTable {
    QStringList header;
    QList<QStringList> rows;
    QChar separator = QLatin1Char(',');
};

// Reads RFC 4180 text: fields in double quotes may hold separators, line
// breaks and doubled quotes. A UTF-8 byte-order mark is dropped; text that is
// not UTF-8 is read as Windows-1252. The separator is the one of ",", ";"
// and tab found most often outside quotes in the first line.
CsvTable ReadCsv(const QByteArray& bytes);
// Raises "Cannot open file ...".
CsvTable ReadCsvFile(const QString& path);

// Which contact field a column fills: an editor field number 1..32
// (ContactField: 1 title ... 6 e-mail, 7 other e-mail ... 32 notes), a
// caption of custom field 1..4 (kCsvCustomCaption + 0..3), or 0 for none.
inline constexpr int kCsvCustomCaption = 101;

// The contact fields in the order the CSV writer puts them, with the
// column names it writes (English).
struct CsvColumn {
    int field;
    QString name;
};
QList<CsvColumn> CsvExportColumns();

// Guesses each column's field from its header name, in English or German
// ("E-mail Address", "E-Mail-Adresse", "First Name", "Vorname", ...); a
// field is given to one column only. 0 for columns it cannot place.
QList<int> GuessCsvMapping(const QStringList& header);

// The table's rows as contacts, column i filling field mapping[i]. A row
// without a name and without an address is left out and counted; the
// display name is made from the first and last name, or the address, when
// no column gives one.
ParsedContacts ContactsFromCsv(const CsvTable& table, const QList<int>& mapping,
                               const ProblemTexts& texts = englishProblemText);

// The contacts as CSV with a header row (CsvExportColumns), "," separated,
// lines ending CR LF, UTF-8 with a byte-order mark (which spreadsheet
// programs need to read UTF-8).
QByteArray WriteContactsCsv(const QList<TAddress>& contacts);

// ---- adding to the book ----

struct ContactImportResult {
    qint64 added = 0;
    qint64 duplicates = 0; // same e-mail address as a contact of the book (or an earlier one)
    QStringList addresses; // the e-mail addresses of the added contacts (E6, E7), for the
                           // permission list
    bool cancelled = false;
};

// Appends the contacts to `book`, leaving out each one whose e-mail address
// or other e-mail address (compared without regard to case) a contact of
// the book already has; a contact without any address is left out when the
// book has a contact of the same display name and no address. The caller
// saves the book.
ContactImportResult AddContacts(TtwAddrList& book, const QList<TAddress>& contacts,
                                const TransferControl& control = {});

// Writes `data` to `path`, replacing it only once it is complete. Raises
// "Cannot create file ..." / "Cannot write file ...".
void WriteExportFile(const QString& path, const QByteArray& data);

} // namespace qm
