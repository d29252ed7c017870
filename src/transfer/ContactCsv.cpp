/*
 * Reads contacts from CSV exports and writes them back out. ReadCsv splits the text into a header
 * and rows. GuessCsvMapping turns the header into field numbers, first by whole normalised names
 * and then by words within them. ContactsFromCsv fills one TAddress per row through contactField,
 * and AddContacts appends the new contacts to the book while counting duplicates. On export,
 * WriteContactsCsv writes every field under the CsvExportColumns headings, which normalise to
 * header-table names so an exported file maps back to the same fields, and WriteExportFile stores
 * the bytes.
 */
#include "ContactFields.h"
#include "ContactImport.h"

#include "mailkit/TextCharset.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>

namespace qm {

using namespace transfer;

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The separator found most often outside quotes in the first line.
QChar detectSeparator(const QString& text) {
    // Counts only up to the first line break outside quotes; each quote toggles the quoted state,
    // so separators and line breaks inside a quoted cell are ignored.
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            break;
        } else if (!quoted) {
            for (int k = 0; k < 3; ++k) {
                counts[k] += c == candidates[k];
            }
        }
    }
    // Ties keep the earlier candidate, so a line with no separator, or with as many commas as
    // semicolons, yields a comma.
    int best = 0;
    for (int k = 1; k < 3; ++k) {
        if (counts[k] > counts[best]) {
            best = k;
        }
    }
    return candidates[best];
}

// Lower-cases and keeps letters and digits only, so "E-mail Address" becomes "emailaddress";
// "strasse" is rewritten to "straße" so both German spellings hit the same table entries.
QString normalizedHeader(const QString& name) {
    QString n;
    for (const QChar c : name.toLower()) {
        if (c.isLetterOrNumber()) {
            n += c;
        }
    }
    n.replace(QStringLiteral("strasse"), QStringLiteral("straße"));
    return n;
}

struct NamedField {
    int field;
    const char16_t* names; // normalised names, separated by "|"
};

// Header names of common address-book exports, English and German,
// normalised (lower case, letters and digits only).
const NamedField kHeaderNames[] = {
    {1, u"title|nameprefix|prefix|anrede|titel"},
    {2, u"firstname|givenname|first|vorname"},
    {3, u"lastname|surname|familyname|last|nachname|familienname"},
    {4, u"displayname|name|fullname|anzeigename|vollständigername"},
    {5, u"nickname|spitzname|rufname"},
    {6, u"emailaddress|email|primaryemail|email1|email1value|email1address|emailadresse|"
        u"mail|emailadresse1"},
    {7, u"email2address|email2|secondaryemail|email2value|otheremail|emailadresse2|"
        u"email2adresse|weitereemailadresse|zweiteemailadresse"},
    {8, u"webpage|website|webpage1|homepage|url|webseite|webadresse|internetadresse"},
    {9, u"businessphone|workphone|phonework|telefongeschäftlich|geschäftlich|telefonarbeit"},
    {10, u"homephone|phone|phonehome|telefonprivat|privat|telefon"},
    {11, u"fax|businessfax|faxnumber|homefax|faxgeschäftlich|faxprivat|telefax"},
    {12, u"mobilephone|mobilenumber|mobile|cellphone|mobiltelefon|handy|mobil"},
    {13, u"homestreet|homeaddress|homestreet1|straßeprivat|adresseprivat"},
    {14, u"homestreet2|homeaddress2|straßeprivat2|adresseprivat2"},
    {15, u"homecity|ortprivat|stadtprivat"},
    {16, u"homestate|homeregion|bundeslandprivat|bundeslandkantonprivat"},
    {17, u"homepostalcode|homezipcode|homezip|postleitzahlprivat|plzprivat"},
    {18, u"homecountry|homecountryregion|landprivat|landregionprivat"},
    {19, u"jobtitle|position|berufsbezeichnung|beruf"},
    {20, u"company|organization|organisation|organization1name|firma|unternehmen"},
    {21, u"department|organization1department|abteilung"},
    {22, u"businessstreet|workaddress|businessstreet1|straßegeschäftlich|adressegeschäftlich"},
    {23, u"businessstreet2|workaddress2|straßegeschäftlich2|adressegeschäftlich2"},
    {24, u"businesscity|workcity|ortgeschäftlich|stadtgeschäftlich"},
    {25, u"businessstate|workstate|bundeslandgeschäftlich|bundeslandkantongeschäftlich"},
    {26, u"businesspostalcode|workzipcode|workzip|postleitzahlgeschäftlich|plzgeschäftlich"},
    {27, u"businesscountry|workcountry|businesscountryregion|landgeschäftlich|"
         u"landregiongeschäftlich"},
    {28, u"custom1|benutzerdefiniert1"},
    {29, u"custom2|benutzerdefiniert2"},
    {30, u"custom3|benutzerdefiniert3"},
    {31, u"custom4|benutzerdefiniert4"},
    {32, u"notes|note|notizen|notiz|anmerkungen|bemerkungen|kommentar"},
    {kCaption1 + 0, u"custom1caption|benutzerdefiniert1bezeichnung"},
    {kCaption1 + 1, u"custom2caption|benutzerdefiniert2bezeichnung"},
    {kCaption1 + 2, u"custom3caption|benutzerdefiniert3bezeichnung"},
    {kCaption1 + 3, u"custom4caption|benutzerdefiniert4bezeichnung"},
};

// Words that place a column whose whole name is not known.
struct KeywordField {
    const char16_t* word;
    int field;
};
// Tried in order for each unplaced column; "mail" is listed twice so that a second mail-like
// column falls to field 7 once field 6 is taken.
const KeywordField kHeaderWords[] = {
    {u"mail", 6},      {u"mail", 7},       {u"vorname", 2},  {u"firstname", 2},
    {u"given", 2},     {u"nachname", 3},   {u"lastname", 3}, {u"surname", 3},
    {u"family", 3},    {u"mobil", 12},     {u"handy", 12},   {u"cell", 12},
    {u"fax", 11},      {u"notiz", 32},     {u"note", 32},    {u"firma", 20},
    {u"company", 20},  {u"organi", 20},    {u"abteilung", 21}, {u"department", 21},
    {u"nickname", 5},  {u"spitzname", 5},  {u"web", 8},
};

// Built once, on first use, from kHeaderNames, with one entry for each "|"-separated name.
const QHash<QString, int>& headerTable() {
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const NamedField& f : kHeaderNames) {
            for (const QString& n : QString::fromUtf16(f.names).split(QLatin1Char('|'))) {
                t.insert(n, f.field);
            }
        }
        return t;
    }();
    return table;
}

// A cell a spreadsheet would take for a formula: "=", "+", "-", "@", tab or
// CR at its start. Written with "'" in front, which spreadsheets show as text.
bool looksLikeFormula(QStringView value) {
    return !value.isEmpty() && QStringView(u"=+-@\t\r").contains(value.front());
}

// The formula guard comes first, then quoting: a value with a comma, semicolon, quote, CR, LF or
// blanks at either end is wrapped in quotes, with inner quotes doubled. Quoting the semicolon
// keeps detectSeparator from counting it on reading. Example: "=1+2" becomes '=1+2, and a"b
// becomes "a""b".
QString csvField(QString value) {
    if (looksLikeFormula(value)) {
        value.prepend(QLatin1Char('\''));
    }
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
        value.contains(QLatin1Char(';')) || value != value.trimmed()) {
        return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
               QLatin1Char('"');
    }
    return value;
}

} // namespace

// A leading UTF-8 byte order mark is dropped before decoding, so it neither joins the first header
// name nor reaches detectSeparator.
CsvTable ReadCsv(const QByteArray& input) {
    QByteArray bytes = input;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    const QString text = decodeCharsetText(bytes, "utf-8");
    CsvTable table;
    table.separator = detectSeparator(text);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // Set once a cell has content or an opening quote; a quote opens quoting only at a cell's
    // start, so in a"b the quote is kept as text.
    bool fieldStarted = false;
    auto endField = [&] {
        row << field;
        field.clear();
        fieldStarted = false;
    };
    // A row of one empty cell is a blank line and is dropped; a row of separators only, such as
    // ",,", is kept.
    auto endRow = [&] {
        endField();
        if (!(row.size() == 1 && row.first().isEmpty())) {
            rows << row;
        }
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a doubled quote adds one quote and skips the second; a single quote
        // closes quoting, but any characters before the next separator still join the same cell.
        // Example: "b ""c""" gives b "c".
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == table.separator) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one break; a lone CR or LF also ends the row.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Flushes a last row that has no line break after it.
    if (fieldStarted || !row.isEmpty()) {
        endRow();
    }
    // The first kept row is the header, with its names trimmed; data cells stay untrimmed here and
    // are trimmed in ContactsFromCsv. Empty input gives an empty header and no rows.
    if (!rows.isEmpty()) {
        table.header = rows.takeFirst();
        for (QString& h : table.header) {
            h = h.trimmed();
        }
    }
    table.rows = std::move(rows);
    return table;
}

// The whole file is read into memory; if it cannot be opened, Error carries the native path and
// the system's reason.
CsvTable ReadCsvFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(shown(path), f.errorString()));
    }
    return ReadCsv(f.readAll());
}

// Heading k names field k for fields 1 to 32, followed by the four caption fields from kCaption1.
// Each heading normalises to a kHeaderNames entry of the same field, such as "First Name" to
// "firstname", field 2.
QList<CsvColumn> CsvExportColumns() {
    static const char* const names[] = {
        "Title", "First Name", "Last Name", "Display Name", "Nickname", "E-mail Address",
        "E-mail 2 Address", "Web Page", "Business Phone", "Home Phone", "Fax", "Mobile Phone",
        "Home Street", "Home Street 2", "Home City", "Home State", "Home Postal Code",
        "Home Country", "Job Title", "Company", "Department", "Business Street",
        "Business Street 2", "Business City", "Business State", "Business Postal Code",
        "Business Country", "Custom 1", "Custom 2", "Custom 3", "Custom 4", "Notes"};
    QList<CsvColumn> columns;
    for (int f = 1; f <= 32; ++f) {
        columns << CsvColumn{f, QString::fromLatin1(names[f - 1])};
    }
    for (int k = 0; k < 4; ++k) {
        columns << CsvColumn{kCaption1 + k, QStringLiteral("Custom %1 Caption").arg(k + 1)};
    }
    return columns;
}

// Gives one field number per column, with 0 for a column left unmapped. Whole-name matches are
// placed first so they win over word guesses, and in both passes each field goes to the leftmost
// column that claims it. Example: headers "Name" and "Full name" map to 4 and 0, because both
// normalise to names of field 4.
QList<int> GuessCsvMapping(const QStringList& header) {
    QList<int> mapping(header.size(), 0);
    QSet<int> taken;
    const auto& table = headerTable();
    for (qsizetype i = 0; i < header.size(); ++i) {
        const int f = table.value(normalizedHeader(header[i]), 0);
        if (f && !taken.contains(f)) {
            mapping[i] = f;
            taken.insert(f);
        }
    }
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (mapping[i]) {
            continue;
        }
        const QString n = normalizedHeader(header[i]);
        // Only columns still at 0 reach here; the first listed word contained in the name whose
        // field is still free is taken.
        for (const KeywordField& k : kHeaderWords) {
            if (n.contains(QString::fromUtf16(k.word)) && !taken.contains(k.field)) {
                mapping[i] = k.field;
                taken.insert(k.field);
                break;
            }
        }
    }
    return mapping;
}

ParsedContacts ContactsFromCsv(const CsvTable& table, const QList<int>& mapping,
                               const ProblemTexts& texts) {
    ParsedContacts result;
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        TAddress c;
        bool anything = false;
        // Cells past the mapping, and mapping entries past a short row, are ignored; a cell counts
        // only when contactField returns a field and the trimmed value is not empty.
        for (qsizetype i = 0; i < row.size() && i < mapping.size(); ++i) {
            QString* field = contactField(c, mapping[i]);
            QString cell = row[i];
            // What the export made text by putting "'" in front.
            if (cell.startsWith(QLatin1Char('\'')) && looksLikeFormula(QStringView(cell).mid(1))) {
                cell.remove(0, 1);
            }
            // Column field 32, the notes names in kHeaderNames, passes through storedNotes; every
            // other cell is stored trimmed.
            const QString value = mapping[i] == 32 ? storedNotes(cell.trimmed()) : cell.trimmed();
            if (field && !value.isEmpty()) {
                *field = value;
                anything = true;
            }
        }
        if (!anything) {
            continue; // an empty row
        }
        // A row is kept only if ContactDisplayName gives a non-empty E4 or if E6 is non-empty.
        // Otherwise it is counted as skipped and reported as row r + 2, with the header counted as
        // row 1.
        c.E4 = ContactDisplayName(c);
        if (c.E4.isEmpty() && c.E6.isEmpty()) {
            ++result.skipped;
            result.problems << problemLine(texts, "rowat", QString::number(r + 2), texts("noname"));
            continue;
        }
        result.contacts << c;
    }
    return result;
}

// Every contact gets every export column, separated by commas, with CR LF line ends and the UTF-8
// byte order mark in front. Cells pass through csvField like the headings, so formula-like values
// gain the "'" that ContactsFromCsv removes again.
QByteArray WriteContactsCsv(const QList<TAddress>& contacts) {
    const QList<CsvColumn> columns = CsvExportColumns();
    QStringList header;
    for (const CsvColumn& c : columns) {
        header << csvField(c.name);
    }
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const TAddress& contact : contacts) {
        QStringList row;
        for (const CsvColumn& c : columns) {
            row << csvField(*contactField(contact, c.field));
        }
        text += row.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// A contact is a duplicate when its E6 or E7, trimmed and lower-cased, matches one in the book or
// one added earlier in this call. A contact with both empty is matched by its E4, compared the
// same way.
ContactImportResult AddContacts(TtwAddrList& book, const QList<TAddress>& contacts,
                                const TransferControl& control) {
    ContactImportResult result;
    QSet<QString> addresses;
    QSet<QString> namesWithoutAddress;
    auto remember = [&](const TAddress& c) {
        const QString a = c.E6.trimmed().toLower();
        const QString b = c.E7.trimmed().toLower();
        if (!a.isEmpty()) {
            addresses.insert(a);
        }
        if (!b.isEmpty()) {
            addresses.insert(b);
        }
        if (a.isEmpty() && b.isEmpty()) {
            namesWithoutAddress.insert(c.E4.trimmed().toLower());
        }
    };
    for (const TAddress& c : book.Addresses) {
        remember(c);
    }
    qint64 done = 0;
    for (const TAddress& c : contacts) {
        // Checked before each contact; contacts already appended stay in the book, and
        // result.cancelled is set.
        if (control.cancelled()) {
            result.cancelled = true;
            break;
        }
        const QString a = c.E6.trimmed().toLower();
        const QString b = c.E7.trimmed().toLower();
        const bool known = (!a.isEmpty() && addresses.contains(a)) ||
                           (!b.isEmpty() && addresses.contains(b)) ||
                           (a.isEmpty() && b.isEmpty() &&
                            namesWithoutAddress.contains(c.E4.trimmed().toLower()));
        if (known) {
            ++result.duplicates;
        } else {
            book.Addresses.append(c);
            remember(c);
            ++result.added;
            // Only added contacts give their non-empty trimmed E6 and E7, in their original case,
            // to result.addresses.
            for (const QString& e : {c.E6.trimmed(), c.E7.trimmed()}) {
                if (!e.isEmpty()) {
                    result.addresses << e;
                }
            }
        }
        // Duplicates count as progress too, so the count reaches contacts.size() unless the run is
        // cancelled.
        control.report(++done, contacts.size());
    }
    return result;
}

// QSaveFile writes to a temporary file and replaces `path` only on commit, so after any failure
// the old file is left as it was; a short write and a failed commit both raise the write error.
void WriteExportFile(const QString& path, const QByteArray& data) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        throw Error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(shown(path), f.errorString()));
    }
    if (f.write(data) != data.size() || !f.commit()) {
        throw Error(
            QStringLiteral("Cannot write file \"%1\". %2").arg(shown(path), f.errorString()));
    }
}

} // namespace qm
