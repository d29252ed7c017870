#include "AddressList.h"

#include "GMimeSession.h"

#include <QSet>

#include <vector>

namespace qm {

namespace {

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

QString DisplayPart(const QString& text) {
    const qsizetype lt = text.indexOf(QLatin1Char('<'));
    return lt < 0 ? text : text.left(lt);
}

QString CleanAddressText(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char('"'));
    s.replace(QLatin1String(","), QLatin1String(", "));
    s.replace(QLatin1String("  "), QLatin1String(" "));
    return s;
}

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
            close = doubleEnd[static_cast<size_t>(i) + 1];
        } else if (c == QLatin1Char('\'') && (!hasText || isBlank(current.back()))) {
            // Only at the start of a word, so that the apostrophe of
            // "O'Brien" does not swallow the rest of the list.
            close = singleEnd[static_cast<size_t>(i) + 1];
        }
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
    endPiece();
    return pieces;
}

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
    if (n.isEmpty()) {
        return a;
    }
    if (a.isEmpty()) {
        return n;
    }
    static const QString specials = QStringLiteral(",;<>\"");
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
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1String("\" <") + a + QLatin1Char('>');
}

QStringList parseAddressHeader(const QByteArray& rawValue) {
    QByteArray unfolded = rawValue;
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
    if (list && internet_address_list_length(list.get()) > 0) {
        appendEntries(list.get(), &entries);
        return entries;
    }
    return splitAddressList(gmime::decodeHeaderText(unfolded));
}

QStringList bareAddresses(const QStringList& entries) {
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString& address) {
        const QString a = trimBlanks(address);
        if (!a.isEmpty() && !seen.contains(a.toLower())) {
            seen.insert(a.toLower());
            out << a;
        }
    };
    for (const QString& entry : entries) {
        if (entry.contains(QLatin1Char('<'))) {
            if (const auto split = splitNameAndAddress(entry)) {
                add(split->address);
                continue;
            }
        }
        gmime::Ref<InternetAddressList> list(
            internet_address_list_parse(gmime::parserOptions(), entry.toUtf8().constData()));
        QStringList parsed;
        if (list) {
            appendEntries(list.get(), &parsed);
        }
        if (parsed.isEmpty()) {
            add(entry);
            continue;
        }
        for (const QString& p : parsed) {
            const auto split = splitNameAndAddress(p);
            add(split ? split->address : p);
        }
    }
    return out;
}

} // namespace qm
