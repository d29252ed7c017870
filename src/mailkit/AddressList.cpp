/*
 * Parses, splits, formats and checks e-mail address lists. Header values go first to GMime's
 * address parser (parseAddressHeader, parseEntry), with hand-written fallbacks for when GMime
 * reads nothing or misreads a name holding unquoted commas or angle brackets. The hand-written
 * splitters (splitAddressList, splitRecipients) first work out, from the end of the text, where
 * each quote, bracket or comment closes, so a single forward pass can skip them whole. Entries
 * come out either as "Name <addr>" text built by formatAddressEntry, which parseEntry reads back,
 * or as Mailbox and AddressListItem values. isValidAddress, needsSmtpUtf8 and envelopeAddress
 * check and prepare bare addresses.
 */
#include "AddressList.h"

#include "GMimeSession.h"

#include <QSet>
#include <QUrl>

#include <vector>

namespace qm {

namespace {

// Every code unit up to and including space counts as blank, so tab, CR, LF and NUL are trimmed as
// well.
bool isBlank(QChar c) {
    return c.unicode() <= 0x20;
}

// Trimming as the program means it: blanks and control characters.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// A backslash takes the next character literally, and a lone trailing backslash is dropped. Each
// unescaped double quote becomes a space that the trim then removes at the ends. One surrounding
// pair of single quotes is stripped last, so "'Jane Doe'" in double quotes gives Jane Doe.
QString unquoteName(const QString& raw) {
    QString name;
    name.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < raw.size()) {
                name += raw.at(++i);
            }
        } else if (c == QLatin1Char('"')) {
            name += QLatin1Char(' ');
        } else {
            name += c;
        }
    }
    name = trimBlanks(name);
    if (name.size() >= 2 && name.startsWith(QLatin1Char('\'')) &&
        name.endsWith(QLatin1Char('\''))) {
        name = name.mid(1, name.size() - 2);
    }
    return name;
}

// Group members are flattened into the same list by recursion, each mailbox is formatted as one
// entry text, and empty entries are dropped.
void appendEntries(InternetAddressList* list, QStringList* out) {
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            InternetAddressList* members =
                internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
            if (members) {
                appendEntries(members, out);
            }
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(address)) {
            continue;
        }
        const char* name = internet_address_get_name(address);
        const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        const QString entry = formatAddressEntry(QString::fromUtf8(name ? name : ""),
                                                 QString::fromUtf8(addr ? addr : ""));
        if (!entry.isEmpty()) {
            out->append(entry);
        }
    }
}

} // namespace

// Returns everything before the first '<', untrimmed, or the whole text when it has no '<'.
QString DisplayPart(const QString& text) {
    const qsizetype lt = text.indexOf(QLatin1Char('<'));
    return lt < 0 ? text : text.left(lt);
}

// The commas in "\"Doe, J\",x" each get a space after them, and the doubled space that creates is
// then collapsed, giving "Doe, J, x".
QString CleanAddressText(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char('"'));
    s.replace(QLatin1String(","), QLatin1String(", "));
    s.replace(QLatin1String("  "), QLatin1String(" "));
    return s;
}

// Angle brackets take precedence: parentheses are looked for only when the text has no '<'.
// Whichever pair is used, the text before the opener becomes the name and the text inside the pair
// the address. A missing opener or closer gives nothing.
std::optional<NameAndAddress> splitNameAndAddress(const QString& text) {
    qsizetype open = text.indexOf(QLatin1Char('<'));
    QChar close = QLatin1Char('>');
    if (open < 0) {
        open = text.indexOf(QLatin1Char('('));
        close = QLatin1Char(')');
    }
    if (open < 0) {
        return std::nullopt;
    }
    const qsizetype end = text.indexOf(close, open + 1);
    if (end < 0) {
        return std::nullopt;
    }
    NameAndAddress result;
    result.name = unquoteName(trimBlanks(text.left(open)));
    result.address = trimBlanks(text.mid(open + 1, end - open - 1));
    return result;
}

QStringList splitAddressList(const QString& text) {
    // Whether a quote opened at some position ever closes is decided once,
    // by scanning from the end: an opener that never closes is a plain
    // character, and the piece reads on as if it had not been there. One
    // pass, whatever the text holds (a header of nothing but unclosed
    // quotes must not cost a rescan per quote).
    const qsizetype n = text.size();
    // doubleEnd[k]: the closing double quote of a quoted string whose inside
    // starts at k (a backslash takes the next character literally), -1 if
    // none. singleEnd[k]: the first single quote at or after k, -1 if none.
    std::vector<qsizetype> doubleEnd(static_cast<size_t>(n) + 2, -1);
    std::vector<qsizetype> singleEnd(static_cast<size_t>(n) + 1, -1);
    // A backslash at k takes its answer from k+2, skipping the escaped character; that is why
    // doubleEnd has two spare slots and singleEnd one.
    for (qsizetype k = n - 1; k >= 0; --k) {
        const QChar c = text.at(k);
        const auto at = static_cast<size_t>(k);
        if (c == QLatin1Char('"')) {
            doubleEnd[at] = k;
        } else if (c == QLatin1Char('\\')) {
            doubleEnd[at] = doubleEnd[at + 2];
        } else {
            doubleEnd[at] = doubleEnd[at + 1];
        }
        singleEnd[at] = c == QLatin1Char('\'') ? k : singleEnd[at + 1];
    }

    QStringList pieces;
    QString current;
    bool hasText = false; // `current` holds more than blanks
    const auto endPiece = [&]() {
        const QString piece = trimBlanks(current);
        if (!piece.isEmpty()) {
            pieces << piece;
        }
        current.clear();
        hasText = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        qsizetype close = -1;
        if (c == QLatin1Char('"')) {
            // The lookup starts just after the opening quote, so the quote cannot close itself.
            close = doubleEnd[static_cast<size_t>(i) + 1];
        } else if (c == QLatin1Char('\'') && (!hasText || isBlank(current.back()))) {
            // Only at the start of a word, so that the apostrophe of
            // "O'Brien" does not swallow the rest of the list.
            close = singleEnd[static_cast<size_t>(i) + 1];
        }
        // A quoted run is copied whole, quotes and commas included, and the scan resumes after its
        // closer. An unmatched opener falls through as an ordinary character, so "\"Doe, J\"
        // <j@x>, k@y" splits into two pieces.
        if (close >= 0) {
            current += QStringView(text).sliced(i, close - i + 1);
            hasText = true;
            i = close;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            endPiece();
        } else {
            current += c;
            hasText = hasText || !isBlank(c);
        }
    }
    // Pieces that are only blanks are dropped, so ",,a," gives the single piece "a".
    endPiece();
    return pieces;
}

// An item containing a blank, a control character, a comma or a quote is wrapped in quotes with
// its inner quotes doubled, so Doe, "J" becomes "Doe, ""J""". Items are joined by a bare comma.
QString commaText(const QStringList& items) {
    QStringList out;
    out.reserve(items.size());
    for (const QString& item : items) {
        bool quote = false;
        for (const QChar c : item) {
            if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString inner = item;
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            out << QLatin1Char('"') + inner + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    return out.join(QLatin1Char(','));
}

QString formatAddressEntry(const QString& name, const QString& address) {
    const QString n = trimBlanks(name);
    const QString a = trimBlanks(address);
    // With one side empty the other is returned alone; with both empty the result is empty, and
    // appendEntries drops such an entry.
    if (n.isEmpty()) {
        return a;
    }
    if (a.isEmpty()) {
        return n;
    }
    // Characters that would make the parser read the name as something
    // else: another recipient, a group, an address or a comment.
    static const QString specials = QStringLiteral(",;<>\"():@[]\\");
    bool quote = false;
    for (const QChar c : n) {
        if (specials.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote) {
        return n + QLatin1String(" <") + a + QLatin1Char('>');
    }
    QString escaped = n;
    // Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled
    // again; "Doe, Jane" with j@x becomes "\"Doe, Jane\" <j@x>".
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1String("\" <") + a + QLatin1Char('>');
}

QStringList parseAddressHeader(const QByteArray& rawValue) {
    QByteArray unfolded = rawValue;
    // CR and LF are removed outright, not replaced with a space.
    unfolded.replace('\r', "").replace('\n', "");
    // GMime reads C strings: a NUL byte ends the value.
    const qsizetype nul = unfolded.indexOf('\0');
    if (nul >= 0) {
        unfolded.truncate(nul);
    }
    if (unfolded.trimmed().isEmpty()) {
        return {};
    }
    QStringList entries;
    gmime::Ref<InternetAddressList> list(
        internet_address_list_parse(gmime::parserOptions(), unfolded.constData()));
    // When GMime reads nothing, the value falls back to encoded-word decoding and the hand-written
    // split.
    if (list && internet_address_list_length(list.get()) > 0) {
        appendEntries(list.get(), &entries);
        return entries;
    }
    return splitAddressList(gmime::decodeHeaderText(unfolded));
}

// Keeps the first spelling of each address, in order; duplicates are compared on the whole address
// in lower case.
QStringList bareAddresses(const QStringList& entries) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& entry : entries) {
        for (const AddressListItem& item : parseEntry(entry)) {
            for (const Mailbox& m : item.mailboxes) {
                const QString a = trimBlanks(m.address);
                if (!a.isEmpty() && !seen.contains(a.toLower())) {
                    seen.insert(a.toLower());
                    out << a;
                }
            }
        }
    }
    return out;
}

namespace {

// For each position k, where a construct whose inside starts at k ends (-1
// when it never does), worked out once from the end of the text so that
// every opener is settled in constant time.
struct Closers {
    std::vector<qsizetype> doubleQuote; // the closing '"'; a backslash escapes
    std::vector<qsizetype> singleQuote; // the next '\''
    std::vector<qsizetype> angle;       // the next '>'
    std::vector<qsizetype> comment;     // for a '(' at k: its matching ')'

    explicit Closers(const QString& text) {
        const qsizetype n = text.size();
        const auto size = static_cast<size_t>(n);
        // Two spare slots, because a backslash in the last position reads k+2.
        doubleQuote.assign(size + 2, -1);
        singleQuote.assign(size + 1, -1);
        angle.assign(size + 1, -1);
        comment.assign(size + 1, -1);
        for (qsizetype k = n - 1; k >= 0; --k) {
            const auto at = static_cast<size_t>(k);
            const QChar c = text.at(k);
            doubleQuote[at] = c == QLatin1Char('"')    ? k
                              : c == QLatin1Char('\\') ? doubleQuote[at + 2]
                                                       : doubleQuote[at + 1];
            singleQuote[at] = c == QLatin1Char('\'') ? k : singleQuote[at + 1];
            angle[at] = c == QLatin1Char('>') ? k : angle[at + 1];
        }
        // Comments nest (RFC 5322 section 3.2.2); a backslash escapes.
        std::vector<qsizetype> open;
        // A forward pass with a stack: each ')' closes the most recent open '(', so in "(a (b) c)"
        // the first '(' maps to the last ')'. An escaped character is skipped, and a '(' that is
        // never closed keeps -1.
        for (qsizetype k = 0; k < n; ++k) {
            const QChar c = text.at(k);
            if (c == QLatin1Char('\\')) {
                ++k;
            } else if (c == QLatin1Char('(')) {
                open.push_back(k);
            } else if (c == QLatin1Char(')') && !open.empty()) {
                comment[static_cast<size_t>(open.back())] = k;
                open.pop_back();
            }
        }
    }
};

// A piece ending in "<addr>": the text before its last "<" is the name.
std::optional<Mailbox> nameBeforeLastAngle(const QString& piece) {
    // The last '<' is the one used, so "ACME <Support> <h@x>" gives the name "ACME <Support>" and
    // the address h@x.
    const QString t = trimBlanks(piece);
    if (!t.endsWith(QLatin1Char('>'))) {
        return std::nullopt;
    }
    const qsizetype open = t.lastIndexOf(QLatin1Char('<'));
    if (open < 0) {
        return std::nullopt;
    }
    return Mailbox{unquoteName(trimBlanks(t.left(open))),
                   trimBlanks(t.mid(open + 1, t.size() - open - 2))};
}

// A null name or address from GMime becomes an empty string.
Mailbox mailboxOf(InternetAddress* address) {
    const char* name = internet_address_get_name(address);
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
    return Mailbox{trimBlanks(QString::fromUtf8(name ? name : "")),
                   trimBlanks(QString::fromUtf8(addr ? addr : ""))};
}

void appendMailboxes(InternetAddressList* list, QList<Mailbox>* out) {
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            if (InternetAddressList* members =
                    internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address))) {
                appendMailboxes(members, out);
            }
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            out->append(mailboxOf(address));
        }
    }
}

// An address that is neither a group nor a mailbox gives an item that is not a group and has no
// mailboxes.
AddressListItem itemOf(InternetAddress* address) {
    AddressListItem item;
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
        item.isGroup = true;
        const char* name = internet_address_get_name(address);
        item.groupName = trimBlanks(QString::fromUtf8(name ? name : ""));
        if (InternetAddressList* members =
                internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address))) {
            appendMailboxes(members, &item.mailboxes);
        }
    } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
        item.mailboxes << mailboxOf(address);
    }
    return item;
}

gmime::Ref<InternetAddressList> parsedByGMime(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // GMime reads C strings: a NUL byte would end the text early.
    bytes.replace('\0', ' ');
    return gmime::Ref<InternetAddressList>(
        internet_address_list_parse(gmime::parserOptions(), bytes.constData()));
}

// ASCII letters and digits, the listed atext symbols, and any non-ASCII character that is not a
// space, control or format character.
bool isAtext(QChar c) {
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || specials.contains(c) ||
           (c.unicode() >= 0x80 && !c.isSpace() && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format);
}

// No leading, trailing or doubled dot: "a.b" passes, while "a..b" and ".a" fail.
bool isDotAtom(const QString& text) {
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')) ||
        text.contains(QLatin1String(".."))) {
        return false;
    }
    for (const QChar c : text) {
        if (c != QLatin1Char('.') && !isAtext(c)) {
            return false;
        }
    }
    return true;
}

// Between the outer quotes a backslash skips the next character and an unescaped quote fails the
// test, so the quoted text a\"b passes and a"b fails.
bool isQuotedLocalPart(const QString& text) {
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"'))) {
        return false;
    }
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
        if (c == QLatin1Char('\\')) {
            if (++i + 1 >= text.size()) {
                return false; // the escape took the closing quote
            }
        } else if (c == QLatin1Char('"')) {
            return false;
        }
    }
    return true;
}

bool isDomain(const QString& domain) {
    // A bracketed literal allows printable ASCII other than brackets and backslash, and must not
    // be empty, so "[]" fails.
    if (domain.startsWith(QLatin1Char('[')) && domain.endsWith(QLatin1Char(']'))) {
        for (const QChar c : domain.mid(1, domain.size() - 2)) {
            if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char('[') ||
                c == QLatin1Char(']') || c == QLatin1Char('\\')) {
                return false;
            }
        }
        return domain.size() > 2;
    }
    // Other domains are converted to their ASCII form first; an empty conversion fails, and so
    // does a result longer than 253 characters.
    const QString ascii = QString::fromLatin1(QUrl::toAce(domain));
    if (ascii.isEmpty() || ascii.size() > 253) {
        return false;
    }
    // Each label must be 1 to 63 ASCII letters, digits or hyphens and must not start or end with a
    // hyphen; "a.com." fails on its empty last label.
    for (const QString& label : ascii.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-'))) {
            return false;
        }
        for (const QChar c : label) {
            if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('-')))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Quoted strings, comments and <…> are skipped whole, and single quotes are skipped only at the
// start of a word. A ':' opens a group whose commas do not split, and the group's ';' ends the
// piece with the ';' included. So "Team: a@x, b@y;, c@z" gives "Team: a@x, b@y;" and "c@z".
QStringList splitRecipients(const QString& text, SplitOptions options) {
    const Closers closers(text);
    const qsizetype n = text.size();
    QStringList pieces;
    qsizetype start = 0;
    bool inGroup = false;
    bool hasText = false;
    bool afterSeparator = false; // a "," or ";" began the piece now read
    const auto endPiece = [&](qsizetype end) {
        const QString piece = trimBlanks(text.mid(start, end - start));
        if (!piece.isEmpty() || options.keepEmpty) {
            pieces << piece;
        }
        hasText = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const auto next = static_cast<size_t>(i) + 1;
        qsizetype close = -1;
        if (c == QLatin1Char('"')) {
            close = closers.doubleQuote[next];
        } else if (c == QLatin1Char('\'') && (!hasText || isBlank(text.at(i - 1)))) {
            close = closers.singleQuote[next];
        } else if (c == QLatin1Char('(')) {
            // comment is indexed at the '(' itself, which is where the forward pass stored its
            // match.
            close = closers.comment[static_cast<size_t>(i)];
        } else if (c == QLatin1Char('<')) {
            close = closers.angle[next];
        }
        if (close >= 0) {
            i = close;
            hasText = true;
        } else if (c == QLatin1Char(':') && !inGroup) {
            inGroup = true;
            hasText = true;
        } else if (c == QLatin1Char(';') && inGroup) {
            inGroup = false;
            endPiece(i + 1);
            start = i + 1;
            afterSeparator = false;
        } else if ((c == QLatin1Char(',') && !inGroup) ||
                   (c == QLatin1Char(';') && options.semicolons)) {
            // A ';' outside a group splits only when options.semicolons is set.
            endPiece(i);
            start = i + 1;
            afterSeparator = true;
        } else {
            hasText = hasText || !isBlank(c);
        }
    }
    // The rest after the last separator; after a group's ";" only when it
    // holds more than blanks.
    if (afterSeparator || start == 0 ? (start < n || options.keepEmpty)
                                     : !trimBlanks(text.mid(start)).isEmpty()) {
        // With keepEmpty, a trailing separator yields one last empty piece, so "a," gives "a" and
        // "". Empty text never yields a piece.
        if (!text.isEmpty()) {
            endPiece(n);
        }
    }
    return pieces;
}

QList<AddressListItem> parseEntry(const QString& entry) {
    // A single item from GMime is returned as it is.
    const gmime::Ref<InternetAddressList> list = parsedByGMime(entry);
    const int count = list ? internet_address_list_length(list.get()) : 0;
    QList<AddressListItem> items;
    for (int i = 0; i < count; ++i) {
        items << itemOf(internet_address_list_get_address(list.get(), i));
    }
    if (items.size() == 1) {
        return items;
    }
    // Read as several recipients of which only the last has an address, or
    // not read at all: a name with an unquoted comma or angle brackets
    // before its "<addr>" ("Smith, Jane <j@x>", "ACME <Support> <h@x>").
    bool onlyTheLastIsAnAddress = count > 1;
    // Every mailbox of every item before the last must fail isValidAddress for the entry to be
    // re-read by its last '<'.
    for (int i = 0; i + 1 < count && onlyTheLastIsAnAddress; ++i) {
        for (const Mailbox& m : items[i].mailboxes) {
            onlyTheLastIsAnAddress = onlyTheLastIsAnAddress && !isValidAddress(m.address);
        }
    }
    if (count == 0 || onlyTheLastIsAnAddress) {
        if (const auto named = nameBeforeLastAngle(entry)) {
            return {AddressListItem{false, QString(), {*named}}};
        }
    }
    // When GMime reads nothing and the entry does not end in <addr>, its trimmed text becomes an
    // address-only mailbox, unchecked.
    if (count == 0) {
        const QString text = trimBlanks(entry);
        if (text.isEmpty()) {
            return {};
        }
        return {AddressListItem{false, QString(), {Mailbox{QString(), text}}}};
    }
    // Otherwise GMime's several items stand, as for an entry that really holds two addresses.
    return items;
}

QList<AddressListItem> parseRecipients(const QString& text) {
    QList<AddressListItem> items;
    // The text is split first, and each piece then goes through parseEntry's GMime read and its
    // fallbacks.
    for (const QString& piece : splitRecipients(text)) {
        items += parseEntry(piece);
    }
    return items;
}

QList<Mailbox> parseMailboxes(const QString& text) {
    QList<Mailbox> out;
    for (const AddressListItem& item : parseRecipients(text)) {
        out += item.mailboxes;
    }
    return out;
}

QList<Mailbox> parseSender(const QString& text) {
    QList<Mailbox> out;
    // No splitting here: the whole text is read as a single entry.
    for (const AddressListItem& item : parseEntry(text)) {
        out += item.mailboxes;
    }
    return out;
}

bool isValidAddress(const QString& address) {
    // The last '@' divides the address, so a quoted local part may itself contain '@', as in
    // "\"a@b\"@x.org". The whole address may be at most 254 characters.
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1 || address.size() > 254) {
        return false;
    }
    const QString local = address.left(at);
    return (isDotAtom(local) || isQuotedLocalPart(local)) && isDomain(address.mid(at + 1));
}

bool needsSmtpUtf8(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // Only the local part counts, since a non-ASCII domain can be written in ASCII form; an
    // address without '@' gives false.
    for (qsizetype i = 0; i < at; ++i) {
        if (address.at(i).unicode() >= 0x80) {
            return true;
        }
    }
    return false;
}

// Only the domain is converted to its ASCII form. An address without '@', or with a bracketed
// literal domain, is returned unchanged, and a domain whose conversion is empty is kept as typed.
QString envelopeAddress(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0) {
        return address;
    }
    const QString domain = address.mid(at + 1);
    if (domain.startsWith(QLatin1Char('['))) {
        return address;
    }
    const QByteArray ace = QUrl::toAce(domain);
    return address.left(at + 1) + (ace.isEmpty() ? domain : QString::fromLatin1(ace));
}

} // namespace qm
