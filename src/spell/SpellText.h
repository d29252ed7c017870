#pragma once

// The words of a text as the spell checker sees them.

#include <QList>
#include <QStringView>

#include <optional>

namespace qm {

// A word's place in the text it was found in, in UTF-16 code units.
struct SpellWord {
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
    friend bool operator==(const SpellWord&, const SpellWord&) = default;
};

// A line quoted from another message: ">" after nothing but blanks.
bool isQuotedLine(QStringView line);

// The words worth checking in `text`, left to right. A word is a run of
// letters (with their combining marks), and may hold an apostrophe (' or
// U+2019) or a zero-width joiner between two letters. Left out: words with
// digits in them ("3rd", "mp3"), quoted lines, and whole blank-separated
// pieces that are web or mail addresses ("https://...", "www....",
// "ann@example.org") or file paths ("/usr/share", "C:\Temp"). Lines end at
// "\n", "\r", U+2028 and U+2029.
QList<SpellWord> spellWords(QStringView text);

// The word of spellWords(text) that `position` is in or touches at its end.
std::optional<SpellWord> spellWordAt(QStringView text, int position);

// Whether `piece`, a text without blanks, reads as an address or a path
// (see spellWords).
bool looksLikeAddress(QStringView piece);

} // namespace qm
