#include "LanguageFile.h"

#include "platform/Win1252.h"

#include <QFile>
#include <QStringView>

namespace qm {
namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Only spaces and tabs count as blanks. QString::trimmed() would also strip
// the no-break space (byte 0xA0), which translations use on purpose, e.g. in
// front of a French colon.
QStringView trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(s[end - 1])) {
        --end;
    }
    return s.sliced(begin, end - begin);
}

QStringView unquote(QStringView s) {
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) {
        return s.sliced(1, s.size() - 2);
    }
    return s;
}

// The first `max` characters of `s`. A character outside the Basic
// Multilingual Plane (possible only in UTF-8 files) counts as one and is never
// split from its second half.
QStringView cut(QStringView s, qsizetype max) {
    qsizetype units = 0;
    for (qsizetype chars = 0; chars < max && units < s.size(); ++chars) {
        const bool pair =
            s[units].isHighSurrogate() && units + 1 < s.size() && s[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return s.first(units);
}

QString decode(const QByteArray& bytes) {
    static constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(kUtf8Bom)) {
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    return fromWin1252(bytes);
}

LanguageFile::LookupObserver& lookupObserver() {
    static LanguageFile::LookupObserver observer;
    return observer;
}

} // namespace

void LanguageFile::setLookupObserver(LookupObserver observer) {
    lookupObserver() = std::move(observer);
}

QString LanguageFilePath(const QString& programFolder, const QString& language) {
    return programFolder + QStringLiteral("lang/") + language + QStringLiteral(".lng");
}

LanguageFile::LanguageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    parse(decode(file.readAll()));
}

void LanguageFile::parse(const QString& content) {
    QHash<QString, QString>* section = nullptr; // null until the first section line
    QString sectionName;
    const QStringView all(content);
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0) {
            end = all.size();
        }
        QStringView line = all.sliced(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        line = trimBlanks(line);

        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                sectionName = trimBlanks(line.sliced(1, close - 1)).toString();
                section = &m_sections[sectionName.toCaseFolded()];
            }
            // A "[" without "]" names no section; like any line without a
            // key it is passed over and the current section goes on.
            continue;
        }
        if (section == nullptr) {
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            continue;
        }
        const QString spelt = trimBlanks(line.first(eq)).toString();
        const QString key = spelt.toCaseFolded();
        if (key.isEmpty() || section->contains(key)) {
            continue; // the first line with a key is the one that counts
        }
        const QStringView value = cut(unquote(trimBlanks(line.sliced(eq + 1))), MaxTextLength);
        section->insert(key, value.toString());
        m_keys.append(Key{sectionName, spelt});
    }
}

QString LanguageFile::text(const QString& section, const QString& key,
                           const QString& defaultText) const {
    if (const LookupObserver& observer = lookupObserver()) {
        observer(section, key, defaultText);
    }
    const auto sec = m_sections.constFind(section.toCaseFolded());
    if (sec == m_sections.cend()) {
        return defaultText;
    }
    const auto it = sec->constFind(key.toCaseFolded());
    return it == sec->cend() ? defaultText : *it;
}

} // namespace qm
