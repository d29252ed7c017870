#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// The user's own dictionary: a UTF-8 text file with one word a line, kept
// in the profile folder. A missing file is an empty list. A damaged file
// (not UTF-8, NUL bytes, unreadable) also reads as an empty list, and is
// never written over: the first word added moves it aside to
// "<path>.damaged" (or "<path>.damaged-2", ...) before a new file is
// written.
class UserWords {
public:
    // Reads `path`; an empty path keeps the words in memory only.
    explicit UserWords(QString path);

    const QStringList& words() const { return m_words; }
    bool damaged() const { return m_damaged; }

    // Adds `word` and writes the file anew (atomically), with the words
    // another writer put there since it was read. The word is in words()
    // even when writing fails; then raises Error.
    void add(const QString& word);

private:
    QString m_path;
    QStringList m_words;
    bool m_damaged = false;
};

} // namespace qm
