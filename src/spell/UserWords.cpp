/*
 * Keeps the user's dictionary both in memory and on disk. readWords turns the file into its words
 * plus a damaged flag, and the constructor takes both. add merges memory with a fresh read of the
 * file before writing it whole, so words another writer saved in the meantime are kept. A damaged
 * file is renamed by setAside before the first write.
 */
#include "UserWords.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

namespace qm {

namespace {

struct ReadWords {
    QStringList words;
    bool damaged = false;
};

ReadWords readWords(const QString& path) {
    ReadWords out;
    QFile file(path);
    if (path.isEmpty() || !file.exists()) {
        return out;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        out.damaged = true;
        return out;
    }
    const QByteArray bytes = file.readAll();
    // A NUL byte, like invalid UTF-8 below, marks the file as damaged rather than as a word list.
    if (file.error() != QFileDevice::NoError || bytes.contains('\0')) {
        out.damaged = true;
        return out;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        out.damaged = true;
        return out;
    }
    QSet<QString> seen;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Trimming drops a "\r" left by CR LF endings. Empty lines and repeats are skipped, and
        // each word keeps its first place.
        const QString word = line.trimmed();
        if (!word.isEmpty() && !seen.contains(word)) {
            seen.insert(word);
            out.words << word;
        }
    }
    return out;
}

// Moves a damaged file out of the way under a name not yet taken.
void setAside(const QString& path) {
    QString aside = path + QStringLiteral(".damaged");
    // With "x.damaged" taken, the name tried next is "x.damaged-2", then "x.damaged-3".
    for (int n = 2; QFile::exists(aside); ++n) {
        aside = path + QStringLiteral(".damaged-%1").arg(n);
    }
    if (!QFile::rename(path, aside)) {
        throw Error(
            QStringLiteral("Cannot write file \"%1\".").arg(QDir::toNativeSeparators(path)));
    }
}

} // namespace

UserWords::UserWords(QString path) : m_path(std::move(path)) {
    ReadWords read = readWords(m_path);
    m_words = std::move(read.words);
    m_damaged = read.damaged;
}

void UserWords::add(const QString& word) {
    if (!m_words.contains(word)) {
        m_words << word;
    }
    if (m_path.isEmpty()) {
        return;
    }
    const ReadWords onDisk = readWords(m_path);
    if (onDisk.damaged) {
        setAside(m_path);
    }
    // File words come first in their order, then the memory words the file lacks: a file "a c"
    // with memory "a b" gives "a c b".
    QStringList all = onDisk.words;
    QSet<QString> seen(all.cbegin(), all.cend());
    for (const QString& w : std::as_const(m_words)) {
        if (!seen.contains(w)) {
            seen.insert(w);
            all << w;
        }
    }
    writeFileAtomically(m_path, all.join(QLatin1Char('\n')).toUtf8() + '\n');
    m_words = all;
    m_damaged = false;
}

} // namespace qm
