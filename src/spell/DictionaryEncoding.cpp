/*
 * Converts words between UTF-16 and a dictionary's character set in one of three modes chosen at
 * construction: UTF-8 passes bytes through, a known set uses a pair of iconv converters, one for
 * each direction, and an unknown set lets only pure-ASCII words through. Only the converter mode
 * has anything to close.
 */
#include "DictionaryEncoding.h"

#include <QByteArray>

#include <cerrno>
#include <iconv.h>

namespace qm {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Hunspell's names where the system's converter knows them by another.
QByteArray iconvName(const std::string& hunspellName) {
    const QByteArray name = QByteArray::fromStdString(hunspellName).trimmed().toUpper();
    if (name == "MICROSOFT-CP1251") {
        return "CP1251";
    }
    if (name == "TIS620-2533") {
        return "TIS-620";
    }
    return name;
}

// Runs `from` through the converter; nothing when a character has no
// counterpart or the bytes are not valid in the source set.
std::optional<QByteArray> convert(void* converter, const QByteArray& from) {
    auto* cd = static_cast<iconv_t>(converter);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    // Room for four bytes per input byte plus 16; if that still runs short, iconv fails and the
    // word gives nothing.
    QByteArray out(from.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(from.constData());
    size_t inLeft = size_t(from.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    // The second call flushes any pending shift state; either call failing, as with an unmappable
    // character, drops the whole word.
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1) ||
        iconv(cd, nullptr, nullptr, &dst, &outLeft) == size_t(-1)) {
        return std::nullopt;
    }
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

} // namespace

DictionaryEncoding::DictionaryEncoding(const std::string& name) {
    const QByteArray set = iconvName(name);
    if (set == "UTF-8" || set == "UTF8") {
        m_kind = Kind::Utf8;
        return;
    }
    iconv_t to = iconv_open(set.constData(), "UTF-8");
    iconv_t from = iconv_open("UTF-8", set.constData());
    // When either direction cannot be opened, the one that did is closed and the mode stays
    // ASCII-only.
    if (to == kNoConverter || from == kNoConverter) {
        if (to != kNoConverter) {
            iconv_close(to);
        }
        if (from != kNoConverter) {
            iconv_close(from);
        }
        return;
    }
    m_kind = Kind::Other;
    m_toDictionary = to;
    m_fromDictionary = from;
}

DictionaryEncoding::~DictionaryEncoding() {
    if (m_kind == Kind::Other) {
        iconv_close(static_cast<iconv_t>(m_toDictionary));
        iconv_close(static_cast<iconv_t>(m_fromDictionary));
    }
}

std::optional<std::string> DictionaryEncoding::encode(QStringView word) {
    const QByteArray utf8 = word.toUtf8();
    switch (m_kind) {
    case Kind::Utf8:
        return utf8.toStdString();
    case Kind::Other:
        if (auto bytes = convert(m_toDictionary, utf8)) {
            return bytes->toStdString();
        }
        return std::nullopt;
    case Kind::AsciiOnly:
        break;
    }
    // ASCII-only mode: any byte at or above 0x80 belongs to a non-ASCII character, so the word is
    // refused.
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return std::nullopt;
        }
    }
    return utf8.toStdString();
}

QString DictionaryEncoding::decode(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    if (m_kind == Kind::Other) {
        if (auto utf8 = convert(m_fromDictionary, raw)) {
            return QString::fromUtf8(*utf8);
        }
        // Bytes that are not valid in the set are read as Latin-1, so decoding always gives some
        // text.
        return QString::fromLatin1(raw);
    }
    return QString::fromUtf8(raw);
}

} // namespace qm
