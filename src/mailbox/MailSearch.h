#pragma once

// The search bar's search: the whole stored entry of each message (its
// separator line, headers and body as the mail file holds them) is matched
// against the user's pattern, with the program's options (letter case
// ignored, ungreedy); "." stops at line ends. The file work runs on a
// worker while the window stays responsive, with progress and a way to
// cancel.

#include "platform/WorkControl.h"

#include <QList>
#include <QString>

#include <optional>

namespace qm {

class Engine;

struct SearchOutcome {
    QList<qsizetype> found; // record positions, in stored order
    bool cancelled = false;
};

class MailSearch {
public:
    explicit MailSearch(Engine& engine) : m_e(engine) {}

    // Why `pattern` cannot be used (the compiler's words), empty when it can.
    static QString patternError(const QString& pattern);

    // Searches the records of the folder shown, or with `allFolders` every
    // record outside "_msPurge" and "_msPrivate". While the mailbox is busy
    // the search is refused with a beep and a message, and nothing is
    // returned; so it is for an empty text and (with the error told) for a
    // pattern that cannot be compiled or a mail file that cannot be read.
    // `control` (when given) reports progress and can stop the search. The
    // mailbox is busy for the search and free again afterwards.
    std::optional<SearchOutcome> run(const QString& text, bool allFolders,
                                     WorkControl* control = nullptr);

private:
    Engine& m_e;
};

} // namespace qm
