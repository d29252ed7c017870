/*
 * Finds the words to spell-check in a text in three stages. spellWords cuts the text into lines at
 * any line break and skips quoted lines. wordsOfLine cuts each line into blank-separated pieces
 * and skips those that read as addresses or paths. wordsOfPiece then picks the words out of each
 * piece. Offsets passed down are the line's start plus the piece's start, so every SpellWord
 * counts UTF-16 code units from the start of the whole text. spellWordAt rescans the whole text on
 * each call.
 */
#include "SpellText.h"

namespace qm {

namespace {

bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

bool isBlank(QChar c) {
    return c.isSpace();
}

// The code point at `i` and how many code units it takes.
char32_t codePointAt(QStringView text, qsizetype i, int* units) {
    const QChar c = text.at(i);
    // A high surrogate with no low surrogate after it is returned as itself with one unit, so
    // every scan still moves forward.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

bool isVariationSelector(char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Letters, and the marks that belong to them; not the selectors that pick
// how an emoji is drawn.
bool isWordChar(char32_t c) {
    return QChar::isLetter(c) || (QChar::isMark(c) && !isVariationSelector(c));
}

// What may stand between two letters of one word: "don't", "l’homme", and
// the joiners of scripts that write them inside words.
bool isInnerJoin(char32_t c) {
    return c == u'\'' || c == 0x2019 || c == 0x200C || c == 0x200D;
}

// The words of one blank-free piece, found at `offset` of the text.
void wordsOfPiece(QStringView piece, int offset, QList<SpellWord>& out) {
    qsizetype i = 0;
    while (i < piece.size()) {
        int units = 1;
        char32_t c = codePointAt(piece, i, &units);
        // A word can begin only with a letter or a number, never with a mark or a joiner; anything
        // else is stepped over one code point at a time.
        if (!QChar::isLetter(c) && !QChar::isNumber(c)) {
            i += units;
            continue;
        }
        const qsizetype start = i;
        bool hasDigit = false;
        qsizetype end = i;
        while (i < piece.size()) {
            c = codePointAt(piece, i, &units);
            if (isWordChar(c) || QChar::isNumber(c)) {
                // A number anywhere marks the whole run, so "mp3" and "3rd" are scanned to their
                // end and then left out, rather than cut down to "mp" or "rd".
                hasDigit = hasDigit || QChar::isNumber(c);
                i += units;
                end = i;
                continue;
            }
            // A joiner is passed over only when a letter follows it inside the piece, and `end` is
            // not moved past it until that letter is taken. So "don't" stays one word, while in
            // "dogs'" the scan stops before the apostrophe.
            if (isInnerJoin(c) && i + units < piece.size()) {
                int nextUnits = 1;
                if (QChar::isLetter(codePointAt(piece, i + units, &nextUnits))) {
                    i += units;
                    continue;
                }
            }
            break;
        }
        if (!hasDigit) {
            out.append({offset + int(start), int(end - start)});
        }
    }
}

void wordsOfLine(QStringView line, int offset, QList<SpellWord>& out) {
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line.at(i))) {
            ++i;
        }
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line.at(i))) {
            ++i;
        }
        const QStringView piece = line.sliced(start, i - start);
        if (!piece.isEmpty() && !looksLikeAddress(piece)) {
            wordsOfPiece(piece, offset + int(start), out);
        }
    }
}

} // namespace

// Only spaces and tabs may come before the ">"; an empty or all-blank line is not quoted.
bool isQuotedLine(QStringView line) {
    for (const QChar c : line) {
        if (c == u'>') {
            return true;
        }
        if (c != u' ' && c != u'\t') {
            return false;
        }
    }
    return false;
}

bool looksLikeAddress(QStringView piece) {
    // Opening punctuation before an address: "(www.example.org)", "<ann@x.org>".
    while (!piece.isEmpty() && QStringView(u"(<[{\"'").contains(piece.front())) {
        piece = piece.sliced(1);
    }
    if (piece.isEmpty()) {
        return false;
    }
    if (piece.contains(u"://") || piece.startsWith(u"www.", Qt::CaseInsensitive) ||
        piece.startsWith(u"mailto:", Qt::CaseInsensitive)) {
        return true;
    }
    const qsizetype at = piece.indexOf(u'@');
    if (at > 0 && at + 1 < piece.size() && piece.at(at - 1).isLetterOrNumber() &&
        piece.at(at + 1).isLetterOrNumber()) {
        return true;
    }
    // A piece starting with "/" or "~/", or holding a backslash anywhere, reads as a file path.
    return piece.front() == u'/' || piece.startsWith(u"~/") || piece.contains(u'\\');
}

QList<SpellWord> spellWords(QStringView text) {
    QList<SpellWord> out;
    qsizetype lineStart = 0;
    // Using <= lets the text after the last line break count as a line, even when it is empty. For
    // "ab\ncd" the lines are 0..2 and 3..5; lineStart then becomes 6 and the loop stops.
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && !isLineBreak(text.at(lineEnd))) {
            ++lineEnd;
        }
        const QStringView line = text.sliced(lineStart, lineEnd - lineStart);
        if (!isQuotedLine(line)) {
            wordsOfLine(line, int(lineStart), out);
        }
        lineStart = lineEnd + 1;
    }
    return out;
}

std::optional<SpellWord> spellWordAt(QStringView text, int position) {
    for (const SpellWord& w : spellWords(text)) {
        // Two words never touch, since something that is not part of a word stands between them.
        // So a position at one word's end cannot also be the next word's start.
        if (position >= w.start && position <= w.end()) {
            return w;
        }
    }
    return std::nullopt;
}

} // namespace qm
