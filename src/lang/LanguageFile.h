#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace qm {

// The path of the language file named `language`: programFolder + "lang/" +
// language + ".lng". `programFolder` ends with "/".
QString LanguageFilePath(const QString& programFolder, const QString& language);

// One language file, read whole when the object is made. The file has the
// layout of a Windows initialisation file:
//
//   [section]
//   key=text
//
// A missing or unreadable file reads as an empty file: every lookup then gives
// its default. The program never writes these files; they come with
// translations, so whatever a file holds is accepted without complaint.
class LanguageFile {
public:
    // An empty file: every lookup gives its default.
    LanguageFile() = default;

    // Reads the file at `path`. The bytes are Windows-1252 text, or UTF-8 when
    // the file begins with a UTF-8 byte-order mark. Lines end in LF or CR LF.
    explicit LanguageFile(const QString& path);

    // The text of `key` in `section`, or `defaultText` when the file has no
    // such key in that section.
    //
    // - Section and key names match without regard to letter case.
    // - The first line that carries the key wins, also across repeated
    //   sections of the same name.
    // - The text is what follows the first "=", without the blanks (spaces,
    //   tabs) before and after it; a text enclosed in a matching pair of
    //   double or single quotes loses the quotes, which keeps inner blanks.
    // - At most 2047 characters are returned.
    // - A key with nothing after "=" gives an empty text, not the default.
    // - Lines before the first section line and lines without "=" are not
    //   keys.
    QString text(const QString& section, const QString& key, const QString& defaultText) const;

    // Longest text a lookup returns, in characters; the rest of a line is cut.
    static constexpr qsizetype MaxTextLength = 2047;

    // A section and key as the file spells them.
    struct Key {
        QString section;
        QString key;
    };
    // Every key the file gives a text, in the order of the file, each once
    // (the line that counts; a repeated section adds its new keys).
    const QList<Key>& keys() const { return m_keys; }

    // Called by every text() of every file in the process with the section,
    // key and default asked for; none by default. This is how the program's
    // catalogue of texts is collected. Set it only while no other thread
    // looks up texts; an empty function removes it.
    using LookupObserver =
        std::function<void(const QString& section, const QString& key, const QString& defaultText)>;
    static void setLookupObserver(LookupObserver observer);

private:
    void parse(const QString& content);

    // Case-folded section name -> case-folded key -> text.
    QHash<QString, QHash<QString, QString>> m_sections;
    QList<Key> m_keys;
};

} // namespace qm
