#include "HeaderFieldWriter.h"

#include <QStringList>
#include <QUrl>

namespace qm {

namespace {

// The longest plain word a line takes; a longer one is encoded so that it
// can be cut (RFC 5322 section 2.1.1 allows 998 octets a line).
constexpr int kLongestWord = 900;

bool isAtextAscii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-/=?^_`{|}~").contains(c);
}

// A word that may stand in unstructured text as it is.
bool isPlainWord(const QString& word) {
    if (word.size() > kLongestWord || word.contains(QLatin1String("=?"))) {
        return false;
    }
    for (const QChar c : word) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

// What a byte takes in the Q encoding: itself or "=XX" (RFC 2047 section
// 4.2). In a phrase only letters, digits and "!*+-/" stand for themselves
// (section 5(3)); a blank is "_" in both.
bool qLiteral(unsigned char b, bool phrase) {
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
        return true;
    }
    if (phrase) {
        return b == '!' || b == '*' || b == '+' || b == '-' || b == '/';
    }
    return b > 0x20 && b < 0x7f && b != '=' && b != '?' && b != '_';
}

int qSize(unsigned char b, bool phrase) {
    return b == ' ' || qLiteral(b, phrase) ? 1 : 3;
}

void appendQ(QByteArray& out, const char* p, qsizetype n, bool phrase) {
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b == ' ') {
            out += '_';
        } else if (qLiteral(b, phrase)) {
            out += char(b);
        } else {
            out += '=';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
}

// The length of the UTF-8 sequence that starts with `lead`.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    return 4;
}

// Control characters and line or paragraph separators have no place in a
// header field: any of them could end the line early.
bool breaksTheField(QChar c) {
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
}

// A quoted string in UTF-8 (RFC 6532 section 3.2), without the characters
// that would break the field.
QByteArray quotedString(QString text) {
    text.removeIf(breaksTheField);
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

bool isDotAtomAscii(const QByteArray& text) {
    if (text.isEmpty() || text.startsWith('.') || text.endsWith('.') || text.contains("..")) {
        return false;
    }
    for (const char c : text) {
        if (c != '.' && !isAtextAscii(c) && static_cast<unsigned char>(c) < 0x80) {
            return false;
        }
    }
    return true;
}

// The address as the field carries it: the domain in ASCII, a local part
// that is no dot-atom quoted.
QByteArray addressBytes(QString address) {
    address.removeIf(breaksTheField);
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0) {
        return address.toUtf8();
    }
    QByteArray local = address.left(at).toUtf8();
    if (!local.startsWith('"') && !isDotAtomAscii(local)) {
        local = quotedString(QString::fromUtf8(local));
    }
    const QString domain = address.mid(at + 1);
    const QByteArray ace = domain.startsWith(QLatin1Char('[')) ? QByteArray() : QUrl::toAce(domain);
    return local + '@' + (ace.isEmpty() ? domain.toUtf8() : ace);
}

} // namespace

HeaderFieldWriter::HeaderFieldWriter(const QByteArray& name) : m_out(name + ':') {
    m_column = int(m_out.size());
}

void HeaderFieldWriter::fold() {
    m_out += '\n';
    m_column = 0;
}

void HeaderFieldWriter::glue(const QByteArray& suffix) {
    m_out += suffix;
    m_column += int(suffix.size());
}

void HeaderFieldWriter::literal(const QByteArray& token) {
    // Never fold before an empty word: a line of blanks alone is obsolete
    // syntax. A word longer than a line goes on a line of its own.
    if (!token.isEmpty() && !m_empty && m_column > 1 && m_column + 1 + token.size() > kLineLength) {
        fold();
    }
    m_out += ' ';
    m_out += token;
    m_column += 1 + int(token.size());
    m_empty = false;
}

void HeaderFieldWriter::encoded(const QString& text, Mode mode) {
    const bool phrase = mode == Mode::Phrase;
    const QByteArray utf8 = text.toUtf8();
    const qsizetype n = utf8.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    int qLength = 0;
    for (qsizetype i = 0; i < n; ++i) {
        qLength += qSize(bytes[i], phrase);
    }
    const bool base64 = 4 * ((n + 2) / 3) < qLength;
    const QByteArray open = base64 ? "=?UTF-8?B?" : "=?UTF-8?Q?";
    const int overhead = int(open.size()) + 2;
    const int longestCharacter = base64 ? 8 : 12;

    qsizetype i = 0;
    while (i < n) {
        int room = kLineLength - m_column - 1;
        if (room < overhead + longestCharacter) {
            fold();
            room = kLineLength - 1;
        }
        const int limit = std::min(kEncodedWordLength, room) - overhead;
        // As many whole characters as fit: a word never ends inside one.
        const auto fill = [&](bool b64) {
            qsizetype end = i;
            qsizetype whole = i; // the last end after a multiple of 3 bytes
            int length = 0;
            while (end < n) {
                const int step = int(std::min<qsizetype>(sequenceLength(bytes[end]), n - end));
                int grown = 0;
                if (b64) {
                    grown = int(4 * ((end + step - i + 2) / 3));
                } else {
                    grown = length;
                    for (int k = 0; k < step; ++k) {
                        grown += qSize(bytes[end + k], phrase);
                    }
                }
                if (grown > limit) {
                    break;
                }
                length = grown;
                end += step;
                if ((end - i) % 3 == 0) {
                    whole = end;
                }
            }
            // Readers that join the words of a run before decoding (GMime
            // does) stop at base64 padding: only the last word may have it.
            return b64 && end < n ? whole : end;
        };
        bool b64 = base64;
        qsizetype end = fill(b64);
        if (end == i) {
            b64 = false; // no whole characters in a multiple of 3 bytes fit
            end = fill(b64);
        }
        QByteArray word = b64 ? open : QByteArray("=?UTF-8?Q?");
        if (b64) {
            word += QByteArray(utf8.constData() + i, end - i).toBase64();
        } else {
            appendQ(word, utf8.constData() + i, end - i, phrase);
        }
        word += "?=";
        m_out += ' ';
        m_out += word;
        m_column += 1 + int(word.size());
        m_empty = false;
        i = end;
    }
}

void HeaderFieldWriter::text(const QString& value) {
    const QStringList words = value.split(QLatin1Char(' '));
    qsizetype i = 0;
    while (i < words.size()) {
        if (isPlainWord(words[i]) || words[i].isEmpty()) {
            literal(words[i].toLatin1());
            ++i;
            continue;
        }
        // A run of words to encode, with the blanks between them (blanks
        // between encoded words are dropped when they are read): it goes
        // on over empty words and stops before the next plain one.
        qsizetype end = i + 1;
        while (end < words.size() && (words[end].isEmpty() || !isPlainWord(words[end]))) {
            ++end;
        }
        qsizetype last = end;
        while (last > i + 1 && words[last - 1].isEmpty() && last < words.size()) {
            --last; // blanks before a plain word stay outside
        }
        encoded(words.mid(i, last - i).join(QLatin1Char(' ')), Mode::Text);
        i = last;
    }
}

void HeaderFieldWriter::phrase(const QString& name) {
    bool ascii = true;
    bool atoms = true;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            ascii = false;
            break;
        }
        if (c != QLatin1Char(' ') && !isAtextAscii(char(c.unicode()))) {
            atoms = false;
        }
    }
    if (ascii && name.size() <= kLongestWord && !name.contains(QLatin1String("=?"))) {
        const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (atoms) {
            for (const QString& w : words) {
                literal(w.toLatin1());
            }
            return;
        }
        // A quoted string may be folded at its blanks (RFC 5322 section
        // 3.2.4); words are cut at single blanks so nothing is lost.
        const QByteArray quoted = quotedString(name);
        const QList<QByteArray> parts = quoted.split(' ');
        for (qsizetype k = 0; k < parts.size(); ++k) {
            if (k > 0 && parts[k].isEmpty()) {
                glue(" ");
                continue;
            }
            literal(parts[k]);
        }
        return;
    }
    encoded(name, Mode::Phrase);
}

void HeaderFieldWriter::mailbox(const Mailbox& m) {
    const QByteArray address = addressBytes(m.address);
    if (m.name.isEmpty()) {
        literal(address);
        return;
    }
    phrase(m.name);
    literal('<' + address + '>');
}

void HeaderFieldWriter::addresses(const QList<AddressListItem>& items) {
    bool first = true;
    for (const AddressListItem& item : items) {
        if (!item.isGroup && item.mailboxes.isEmpty()) {
            continue;
        }
        if (!first) {
            glue(",");
        }
        first = false;
        if (item.isGroup) {
            phrase(item.groupName.isEmpty() ? QStringLiteral("undisclosed-recipients")
                                            : item.groupName);
            glue(":");
            for (qsizetype k = 0; k < item.mailboxes.size(); ++k) {
                if (k > 0) {
                    glue(",");
                }
                mailbox(item.mailboxes[k]);
            }
            glue(";");
        } else {
            mailbox(item.mailboxes.first());
        }
    }
}

} // namespace qm
