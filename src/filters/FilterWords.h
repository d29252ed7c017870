#pragma once

// The words of the filter rule editor that make up its lists and the text of
// its rows, read from the language file each time the editor is shown, and
// the editor's own message texts.

#include <QString>
#include <QStringList>

namespace qm {

class LanguageFile;

struct FilterWords {
    // The English texts.
    FilterWords();
    // The texts of section "filters" of `file`, English where it has none.
    explicit FilterWords(const LanguageFile& file);

    QStringList fields;     // by TtwFilterField: "Subject" .. "Regular expression"
    QStringList priorities; // "low", "normal", "high"
    QStringList actions;    // by TtwFilterAction: "Move message to" .. "Stop filtering message"
    QStringList operations; // by editor position: "contains" .. "matches"
    QString junk;
    QString notJunk;
    QString orWord;
    QString andWord;
    QString thenWord;

    // Messages of the editor that the shared texts do not hold.
    QString badRegex;      // "%s" the pattern, "%s" the reason
    QString badDate;       // "%s" the criteria
    QString onlyOne;       // "%s" the action's name
    QString missingFolder; // "%s" the row's text
    QString deletedFolder; // shown in place of a folder that no longer exists
};

} // namespace qm
