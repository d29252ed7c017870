/*
 * Reads and writes vCard text for importing and exporting contacts. ReadVCards turns a byte-order
 * mark into plain UTF-8 and splits the input into physical lines. It joins folded lines and
 * quoted-printable soft breaks, then parses each logical line into a Property. Between BEGIN:VCARD
 * and END:VCARD each property goes to a CardBuilder, which fills the fields of a TAddress and
 * keeps what does not fit in the notes; at the end of the card it decides whether the card is
 * kept. Cards that are not kept are counted and described with the caller's problem texts.
 * WriteVCards goes the other way: it writes version 3.0 cards with escaped values and lines folded
 * at 75 octets.
 */
#include "ContactFields.h"
#include "ContactImport.h"

#include "mailkit/TextCharset.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>

namespace qm {

using namespace transfer;

namespace {

// One property of a card: "group.NAME;param;param:value".
struct Property {
    QByteArray name;    // upper case, group removed
    QSet<QByteArray> types; // lower case: "work", "home", "cell", ...
    QByteArray encoding;    // lower case
    QByteArray charset;
    QByteArray caption;     // X-CAPTION of the program's own custom fields
    // 100 stands for "no preference given"; parseProperty only ever lowers it, so the smallest
    // value seen wins.
    int pref = 100;         // lower is preferred
    QByteArray rawValue;
};

// Index of the first `c` at or after `from` that is not inside double quotes, or -1. Quote state
// starts as unquoted at `from`. Example: in `TYPE="a:b":x`, searching for ':' gives 10, because
// the colon at 7 is quoted.
qsizetype findOutsideQuotes(const QByteArray& s, char c, qsizetype from = 0) {
    bool quoted = false;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == c && !quoted) {
            return i;
        }
    }
    return -1;
}

// Always returns at least one part, and an empty input gives one empty part; parseProperty relies
// on this for head.first(). Example: `a;"x;y";b` at ';' gives `a`, `"x;y"` and `b`.
QList<QByteArray> splitOutsideQuotes(const QByteArray& s, char c) {
    QList<QByteArray> parts;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = findOutsideQuotes(s, c, start);
        if (at < 0) {
            parts << s.mid(start);
            return parts;
        }
        parts << s.mid(start, at - start);
        start = at + 1;
    }
}

QByteArray unquoted(QByteArray v) {
    v = v.trimmed();
    // Needs at least two characters, so a lone `"` is kept as it is.
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
        v = v.mid(1, v.size() - 2);
    }
    return v;
}

// Undoes the "^'", "^n" and "^^" of a parameter value (RFC 6868).
QByteArray circumflexDecoded(const QByteArray& v) {
    QByteArray out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A '^' followed by any other character, or at the end of the value, is copied unchanged:
        // "^x" stays "^x".
        if (v[i] == '^' && i + 1 < v.size()) {
            const char n = v[i + 1];
            if (n == '^' || n == '\'' || n == 'n') {
                out += n == '^' ? '^' : (n == 'n' ? '\n' : '"');
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

bool parseProperty(const QByteArray& line, Property* p) {
    const qsizetype colon = findOutsideQuotes(line, ':');
    if (colon <= 0) {
        return false;
    }
    const QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.first().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        name = name.mid(dot + 1);
    }
    p->name = name;
    p->rawValue = line.mid(colon + 1);
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray param = head[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        // A parameter without '=' has an empty key and is handled like a TYPE value.
        const QByteArray key = (eq < 0 ? QByteArray() : param.left(eq).trimmed().toUpper());
        const QByteArray value = unquoted(eq < 0 ? param : param.mid(eq + 1));
        if (key.isEmpty() || key == "TYPE") {
            const QByteArray lower = value.toLower();
            // Only bare values count as an encoding; "TYPE=base64" is stored as a type.
            if (eq < 0 && (lower == "quoted-printable" || lower == "base64" || lower == "b")) {
                p->encoding = lower; // 2.1 allows the bare value
                continue;
            }
            for (const QByteArray& t : lower.split(',')) {
                if (t.trimmed() == "pref") {
                    p->pref = std::min(p->pref, 1);
                } else if (!t.trimmed().isEmpty()) {
                    p->types.insert(t.trimmed());
                }
            }
        } else if (key == "ENCODING") {
            p->encoding = value.toLower();
        } else if (key == "CHARSET") {
            p->charset = value;
        } else if (key == "PREF") {
            bool ok = false;
            const int n = value.toInt(&ok);
            // A PREF that is not a number counts as 1, like a bare "pref" type.
            p->pref = std::min(p->pref, ok ? n : 1);
        } else if (key == "X-CAPTION") {
            p->caption = circumflexDecoded(value);
        }
    }
    return true;
}

// Each "=" followed by two hex digits becomes that byte: "=C3=A9" gives the two bytes C3 A9. Any
// other "=" is copied. Soft line breaks were already joined by ReadVCards.
QByteArray decodeQuotedPrintable(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && std::isxdigit(uchar(in[i + 1])) &&
            std::isxdigit(uchar(in[i + 2]))) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Text of a value: transfer-decoded, then in its charset (UTF-8 unless the
// card says otherwise; bytes that are not UTF-8 are read as Windows-1252).
QString valueText(const Property& p, const QByteArray& raw) {
    // Only quoted-printable is decoded here; base64 values never reach this point, because add
    // returns first.
    const QByteArray bytes = p.encoding == "quoted-printable" ? decodeQuotedPrintable(raw) : raw;
    return decodeCharsetText(bytes, p.charset.isEmpty() ? QByteArray("utf-8") : p.charset);
}

// Splits at unescaped ";" (compound values) and undoes the escapes.
QStringList components(const QString& value, bool split) {
    QStringList out{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            out.last() += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(u'\n') : n;
        } else if (c == QLatin1Char(';') && split) {
            out << QString();
        } else {
            out.last() += c;
        }
    }
    for (QString& s : out) {
        s = s.trimmed();
    }
    return out;
}

QString component(const QStringList& parts, qsizetype i) {
    // A missing part gives an empty string, and set ignores empty strings, so a short N or ADR
    // value leaves the remaining fields untouched.
    return i < parts.size() ? parts[i] : QString();
}

// The card being read.
class CardBuilder {
public:
    // Dispatches on the property name and ignores names it does not know. Single values still pass
    // through components without splitting, so that their escapes are undone.
    void add(const Property& p) {
        if (p.encoding == "b" || p.encoding == "base64") {
            return; // photos, sounds, keys
        }
        const QString text = valueText(p, p.rawValue);
        const QByteArray& n = p.name;
        if (n == "FN") {
            set(4, components(text, false).first());
        } else if (n == "N") {
            // Of the standard N parts (family, given, additional, prefix, suffix), only family,
            // given and prefix are kept.
            const QStringList c = components(text, true);
            set(3, component(c, 0));
            set(2, component(c, 1));
            set(1, component(c, 3));
        } else if (n == "NICKNAME") {
            set(5, components(text, false).first());
        } else if (n == "EMAIL") {
            // E-mails are only collected here, with their preference. finish places them, so their
            // order in the card does not decide which comes first.
            const QString a = components(text, false).first();
            if (!a.isEmpty()) {
                m_emails.append({p.pref, a});
            }
        } else if (n == "TEL") {
            addPhone(p, components(text, false).first());
        } else if (n == "ADR") {
            addAddress(p, components(text, true));
        } else if (n == "ORG") {
            // The first ORG unit goes in one field, and the rest are joined: "Acme;Sales;East"
            // gives "Acme" and "Sales, East".
            const QStringList c = components(text, true);
            set(20, component(c, 0));
            set(21, c.mid(1).join(QStringLiteral(", ")));
        } else if (n == "TITLE") {
            set(19, components(text, false).first());
        } else if (n == "ROLE") {
            // Fills only an empty field, while TITLE always overwrites, so TITLE wins whichever of
            // the two comes first.
            setIfEmpty(19, components(text, false).first());
        } else if (n == "URL") {
            // Only the first URL is kept; later ones are dropped.
            setIfEmpty(8, components(text, false).first());
        } else if (n == "NOTE") {
            appendNote(components(text, false).first());
        } else if (n == "BDAY") {
            // The date is kept as text, in the first free custom slot with the caption "Birthday".
            addCustom(QStringLiteral("Birthday"), components(text, false).first());
        } else if (n.startsWith("X-QUILLMAR-CUSTOM") && n.size() == 18) {
            // The name must be the 17-character prefix plus one character. '1' to '4' give slots 0
            // to 3; any other character falls outside and the property is ignored.
            const int slot = n.back() - '1';
            if (slot >= 0 && slot < 4) {
                set(28 + slot, components(text, false).first());
                set(kCaption1 + slot, decodeCharsetText(p.caption, "utf-8"));
            }
        } else if (n.startsWith("X-QUILLMAR-E")) {
            // Takes the digits after the 12-character prefix. A name without a number gives 0, and
            // is rejected together with anything outside 33 to 40, the range WriteVCards writes.
            const int f = n.mid(12).toInt();
            if (f >= 33 && f <= 40) {
                set(f, components(text, false).first());
            }
        }
    }

    // The contact; false when it has neither a name nor an address.
    bool finish(TAddress* out) {
        // stable_sort keeps card order among equal preferences. Example: addresses a, b and c with
        // prefs 100, 1 and 100 become b, a, c. b and a fill fields 6 and 7, and c goes to the
        // notes as "E-mail: c".
        std::stable_sort(m_emails.begin(), m_emails.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 0; i < m_emails.size(); ++i) {
            if (i < 2) {
                set(6 + int(i), m_emails[i].second);
            } else {
                appendNote(QStringLiteral("E-mail: ") + m_emails[i].second);
            }
        }
        // Overflowing values go to the notes after the extra e-mails. finish appends to the notes
        // each time it runs; ReadVCards calls it once and then replaces the builder.
        for (const QString& extra : m_overflow) {
            appendNote(extra);
        }
        m_c.E4 = ContactDisplayName(m_c);
        *out = m_c;
        return !m_c.E4.isEmpty() || !m_c.E6.isEmpty();
    }

private:
    // An empty value never overwrites, so a later empty property leaves an earlier value in place.
    void set(int f, const QString& v) {
        if (!v.isEmpty()) {
            *contactField(m_c, f) = f == 32 ? storedNotes(v) : v;
        }
    }
    void setIfEmpty(int f, const QString& v) {
        if (contactField(m_c, f)->isEmpty()) {
            set(f, v);
        }
    }
    // Every NOTE line and overflow line is added, joined with CRLF, and each piece passes through
    // storedNotes.
    void appendNote(const QString& v) {
        if (v.isEmpty()) {
            return;
        }
        QString& notes = m_c.E32;
        notes = notes.isEmpty() ? storedNotes(v) : notes + QStringLiteral("\r\n") + storedNotes(v);
    }
    // Into the first field of `order` still empty; else kept in the notes.
    void place(std::initializer_list<int> order, const QString& v, const QString& label) {
        if (v.isEmpty()) {
            return;
        }
        for (int f : order) {
            if (contactField(m_c, f)->isEmpty()) {
                set(f, v);
                return;
            }
        }
        // Example: a fourth mobile number, when fields 12, 10 and 9 are taken, is kept as "Mobile:
        // <number>".
        m_overflow << label + QStringLiteral(": ") + v;
    }
    void addPhone(const Property& p, QString number) {
        // A "tel:" URI prefix is removed in any letter case.
        if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
            number = number.mid(4);
        }
        const auto has = [&](const char* t) { return p.types.contains(QByteArray(t)); };
        // The tests run in this order, so "TYPE=WORK,CELL" counts as mobile. Two plain numbers
        // fill field 10 and then field 9.
        if (has("cell") || has("mobile")) {
            place({12, 10, 9}, number, QStringLiteral("Mobile"));
        } else if (has("fax")) {
            place({11}, number, QStringLiteral("Fax"));
        } else if (has("work")) {
            place({9, 10, 12}, number, QStringLiteral("Work phone"));
        } else {
            place({10, 9, 12}, number, QStringLiteral("Phone"));
        }
    }
    void addAddress(const Property& p, const QStringList& c) {
        const bool work = p.types.contains("work");
        // Work addresses start at field 22 and others at 13. When that block already has field
        // base or base+2 filled, the other block is tried; when both are taken, the whole address
        // goes to the notes.
        int base = work ? 22 : 13;
        if (!contactField(m_c, base)->isEmpty() || !contactField(m_c, base + 2)->isEmpty()) {
            base = work ? 13 : 22;
            if (!contactField(m_c, base)->isEmpty() || !contactField(m_c, base + 2)->isEmpty()) {
                m_overflow << QStringLiteral("Address: ") +
                                  c.join(QStringLiteral(", ")).replace(QLatin1Char('\n'), QLatin1String(", "));
                return;
            }
        }
        // Example: "PO 5;Apt 2;1 Main St\nRear;Town;ST;123;US" gives base "1 Main St", base+1
        // "Rear, Apt 2, PO 5", base+2 "Town", base+3 "ST", base+4 "123" and base+5 "US".
        QStringList street = component(c, 2).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList second = street.mid(1);
        for (const int k : {1, 0}) { // extended address, post office box
            if (!component(c, k).isEmpty()) {
                second << component(c, k);
            }
        }
        set(base, street.value(0));
        set(base + 1, second.join(QStringLiteral(", ")));
        set(base + 2, component(c, 3));
        set(base + 3, component(c, 4));
        set(base + 4, component(c, 5));
        set(base + 5, component(c, 6));
    }
    // Takes the first slot whose value and caption are both empty; when all four are used, the
    // value goes to the notes with its caption.
    void addCustom(const QString& caption, const QString& value) {
        for (int slot = 0; slot < 4; ++slot) {
            if (contactField(m_c, 28 + slot)->isEmpty() &&
                contactField(m_c, kCaption1 + slot)->isEmpty()) {
                set(28 + slot, value);
                set(kCaption1 + slot, caption);
                return;
            }
        }
        m_overflow << caption + QStringLiteral(": ") + value;
    }

    TAddress m_c;
    // Pairs of preference and address, placed by finish.
    QList<std::pair<int, QString>> m_emails;
    // Lines added to the notes by finish, after the extra e-mails.
    QStringList m_overflow;
};

// Text with a UTF-16 byte-order mark is converted to UTF-8 and the mark dropped; a UTF-8 mark is
// removed. Any other input is returned unchanged and decoded later by each value's charset.
QByteArray toUtf8Text(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                      : QStringDecoder::Utf16BE);
        return QString(d(bytes.mid(2))).toUtf8();
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return bytes.mid(3);
    }
    return bytes;
}

bool endsSoftBreak(const QByteArray& line) {
    return line.endsWith('=');
}

} // namespace

// Splits at '\n' and removes one '\r' from each line. A final line break does not add an empty
// line, because the loop stops once start reaches the end.
ParsedContacts ReadVCards(const QByteArray& input, const ProblemTexts& texts) {
    ParsedContacts result;
    const QByteArray bytes = toUtf8Text(input);
    // Physical lines with their numbers.
    QList<QByteArray> lines;
    {
        qsizetype start = 0;
        while (start < bytes.size()) {
            qsizetype nl = bytes.indexOf('\n', start);
            const qsizetype end = nl < 0 ? bytes.size() : nl;
            QByteArray l = bytes.mid(start, end - start);
            if (l.endsWith('\r')) {
                l.chop(1);
            }
            lines << l;
            start = end + 1;
        }
    }
    bool inCard = false;
    qsizetype cardLine = 0;
    CardBuilder card;
    // Counts a skipped card and reports it at the 1-based line of its BEGIN.
    auto broken = [&](const QString& why) {
        ++result.skipped;
        result.problems << problemLine(texts, "cardat", QString::number(cardLine), why);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray logical = lines[i];
        // The first physical line of this logical line; it becomes the card's line number at
        // BEGIN.
        const qsizetype first = i;
        // Folded lines go on with a blank; a quoted-printable value goes on
        // after a "=" at the end of the line.
        for (;;) {
            // Recomputed each round: only the part before the first colon is checked for
            // QUOTED-PRINTABLE, and a line without a colon is never taken as quoted-printable.
            const bool qp = logical.left(logical.indexOf(':') < 0 ? 0 : logical.indexOf(':'))
                                .toUpper()
                                .contains("QUOTED-PRINTABLE");
            // Example: "NOTE;ENCODING=QUOTED-PRINTABLE:ab=" followed by "cd" gives
            // "NOTE;ENCODING=QUOTED-PRINTABLE:abcd". The soft break is checked before folding.
            if (qp && endsSoftBreak(logical) && i + 1 < lines.size()) {
                logical.chop(1);
                logical += lines[++i];
            } else if (i + 1 < lines.size() && !lines[i + 1].isEmpty() &&
                       (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t')) {
                // The single leading blank or tab of a folded line is dropped.
                logical += lines[++i].mid(1);
            } else {
                break;
            }
        }
        if (logical.trimmed().isEmpty()) {
            continue;
        }
        Property p;
        if (!parseProperty(logical, &p)) {
            continue; // a stray line: nothing to take from it
        }
        if (p.name == "BEGIN" && p.rawValue.trimmed().toUpper() == "VCARD") {
            // A BEGIN inside an open card drops the open card. It is reported at its own BEGIN
            // line, because cardLine changes only afterwards.
            if (inCard) {
                broken(texts("noend"));
            }
            inCard = true;
            cardLine = first + 1;
            card = CardBuilder();
        } else if (p.name == "END" && p.rawValue.trimmed().toUpper() == "VCARD") {
            if (inCard) {
                TAddress c;
                if (card.finish(&c)) {
                    result.contacts << c;
                } else {
                    broken(texts("noname"));
                }
            }
            inCard = false;
        } else if (inCard) {
            card.add(p);
        }
    }
    // A card still open when the input ends is counted as broken.
    if (inCard) {
        broken(texts("endsearly"));
    }
    return result;
}

// Reads the whole file at once. An open failure raises an Error with the path in native form.
ParsedContacts ReadVCardFile(const QString& path, const ProblemTexts& texts) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), f.errorString()));
    }
    return ReadVCards(f.readAll(), texts);
}

namespace {

// The order matters. CRLF is collapsed first so that it gives a single "\n". Backslashes are
// doubled before the other escapes add their own. Example: "a,b\r\nc" becomes "a\,b\nc".
QString escaped(QString v) {
    v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char(','), QLatin1String("\\,"));
    v.replace(QLatin1Char(';'), QLatin1String("\\;"));
    v.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    v.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    return v;
}

// Each part is escaped, so a ';' inside a part cannot split it, and empty parts keep their place.
QString compound(std::initializer_list<QString> parts) {
    QStringList out;
    for (const QString& p : parts) {
        out << escaped(p);
    }
    return out.join(QLatin1Char(';'));
}

// Folds a line at 75 octets without cutting a UTF-8 sequence.
void appendFolded(QByteArray& out, const QString& line) {
    const QByteArray b = line.toUtf8();
    qsizetype pos = 0;
    // The first line may hold 75 octets and each continuation 74, since its leading blank counts.
    // Example: 80 ASCII octets give 75, then " " and 5.
    qsizetype room = 75;
    while (b.size() - pos > room) {
        qsizetype cut = pos + room;
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so a multi-byte character starts
        // the next line instead of being cut.
        while (cut > pos && (uchar(b[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out += b.mid(pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = 74;
    }
    out += b.mid(pos);
    out += "\r\n";
}

// A parameter value in double quotes; a quote, a line break and "^" are
// written as "^'", "^n" and "^^" (RFC 6868).
QString captionParam(const QString& caption) {
    QString c;
    for (const QChar ch : caption) {
        if (ch == QLatin1Char('^')) {
            c += QStringLiteral("^^");
        } else if (ch == QLatin1Char('"')) {
            c += QStringLiteral("^'");
        } else if (ch == QLatin1Char('\n')) {
            c += QStringLiteral("^n");
        } else if (ch.category() != QChar::Other_Control) {
            c += ch;
        }
    }
    return QStringLiteral(";X-CAPTION=\"") + c + QLatin1Char('"');
}

} // namespace

// FN and N are always written, even when empty. E6 carries PREF, so ReadVCards places it first
// again. The TEL types match the cases in addPhone; HOME,VOICE has no case there and takes the
// default order.
QByteArray WriteVCards(const QList<TAddress>& contacts) {
    QByteArray out;
    for (const TAddress& c : contacts) {
        QStringList lines{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:3.0")};
        lines << QStringLiteral("FN:") + escaped(ContactDisplayName(c));
        lines << QStringLiteral("N:") + compound({c.E3, c.E2, QString(), c.E1, QString()});
        auto add = [&](const QString& head, const QString& value) {
            if (!value.isEmpty()) {
                lines << head + escaped(value);
            }
        };
        add(QStringLiteral("NICKNAME:"), c.E5);
        add(QStringLiteral("EMAIL;TYPE=INTERNET,PREF:"), c.E6);
        add(QStringLiteral("EMAIL;TYPE=INTERNET:"), c.E7);
        add(QStringLiteral("URL:"), c.E8);
        add(QStringLiteral("TEL;TYPE=WORK,VOICE:"), c.E9);
        add(QStringLiteral("TEL;TYPE=HOME,VOICE:"), c.E10);
        add(QStringLiteral("TEL;TYPE=FAX:"), c.E11);
        add(QStringLiteral("TEL;TYPE=CELL:"), c.E12);
        // An address is written only when one of its parts is set. The empty first part leaves the
        // PO box out, and E14 goes in the extended-address part, which addAddress reads back into
        // base+1.
        if (!(c.E13 + c.E14 + c.E15 + c.E16 + c.E17 + c.E18).isEmpty()) {
            lines << QStringLiteral("ADR;TYPE=HOME:") +
                         compound({QString(), c.E14, c.E13, c.E15, c.E16, c.E17, c.E18});
        }
        if (!(c.E22 + c.E23 + c.E24 + c.E25 + c.E26 + c.E27).isEmpty()) {
            lines << QStringLiteral("ADR;TYPE=WORK:") +
                         compound({QString(), c.E23, c.E22, c.E24, c.E25, c.E26, c.E27});
        }
        add(QStringLiteral("TITLE:"), c.E19);
        if (!(c.E20 + c.E21).isEmpty()) {
            lines << QStringLiteral("ORG:") + compound({c.E20, c.E21});
        }
        add(QStringLiteral("NOTE:"), c.E32);
        // A slot is written when either its value or its caption is set; the caption parameter is
        // always present, even when empty.
        for (int slot = 0; slot < 4; ++slot) {
            const QString& value = *contactField(c, 28 + slot);
            const QString& caption = *contactField(c, kCaption1 + slot);
            if (!value.isEmpty() || !caption.isEmpty()) {
                lines << QStringLiteral("X-QUILLMAR-CUSTOM%1").arg(slot + 1) +
                             captionParam(caption) + QLatin1Char(':') + escaped(value);
            }
        }
        // Writes the same 33 to 40 range that add reads back.
        for (int f = 33; f <= 40; ++f) {
            add(QStringLiteral("X-QUILLMAR-E%1:").arg(f), *contactField(c, f));
        }
        lines << QStringLiteral("END:VCARD");
        for (const QString& l : lines) {
            appendFolded(out, l);
        }
    }
    return out;
}

} // namespace qm
