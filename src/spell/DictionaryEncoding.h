#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace qm {

// Words to and from the character set a Hunspell dictionary is written in
// (the SET line of its .aff file: UTF-8, ISO8859-1 .. ISO8859-15, KOI8-R,
// microsoft-cp1251, ...). Not thread-safe: one conversion at a time.
class DictionaryEncoding {
public:
    // `name` as Hunspell reports it; an unknown one converts ASCII only.
    explicit DictionaryEncoding(const std::string& name);
    ~DictionaryEncoding();
    DictionaryEncoding(const DictionaryEncoding&) = delete;
    DictionaryEncoding& operator=(const DictionaryEncoding&) = delete;

    // The word in the dictionary's characters, or nothing when it has a
    // character the dictionary's set lacks.
    std::optional<std::string> encode(QStringView word);
    QString decode(const std::string& bytes);

private:
    enum class Kind { Utf8, Other, AsciiOnly };
    Kind m_kind = Kind::AsciiOnly;
    void* m_toDictionary = nullptr;   // iconv_t
    void* m_fromDictionary = nullptr; // iconv_t
};

} // namespace qm
