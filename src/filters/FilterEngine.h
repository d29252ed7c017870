#pragma once

// The filter engine: runs the user's filter rules on a message that a
// retrieval has just stored. It works on the message's index record only
// (the mail file is never rewritten): it may file the record elsewhere,
// label, flag or mark it, change its priority, or add copies of it that
// share its mail-file entry, one of them possibly queued for forwarding.
//
// User patterns never stop a retrieval: a rule that cannot run on a message
// (a pattern that does not compile, a number that is no number, a folder
// that does not exist) is skipped for that message, and a pattern that gives
// up on a message (PCRE2's match limits) counts as no match. Both are told
// in the status bar and listed in the result.

#include "core/Engine.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class MailMessage;

// What one run of the rules did besides changing the record.
struct FilterResult {
    // A copy was queued in "_msForward": the check-mail cycle is to run the
    // send cycle, which transmits it and clears the flag.
    bool forwardPending = false;
    // Positions of the records the run added (copies and forwards).
    QList<qsizetype> addedRecords;
    // One line per rule skipped and per pattern that gave up, in order.
    QStringList problems;
};

// The texts of a message the conditions test besides its record.
struct FilterTexts {
    QString cc;   // the Cc recipients, each followed by CR LF
    QString body; // the message's direct text bodies, every line followed by CR LF

    static FilterTexts of(const MailMessage& message);
};

// Runs the enabled filters of `engine.filters`, in order, on the record at
// `recordPosition` of `engine.mailbox.MailItems`. A filter that matches ANY
// acts when at least one of its conditions holds; one that matches ALL when
// every condition holds; a filter without conditions never acts. A later
// filter sees the record as the earlier ones left it, and a filter with
// "Stop filtering" ends the run after its own actions. Problems are also
// shown with `engine.view->setStatusText(0, ...)`.
FilterResult ApplyFilters(Engine& engine, qsizetype recordPosition, const MailMessage& message);
FilterResult ApplyFilters(Engine& engine, qsizetype recordPosition, const FilterTexts& texts);

// Applies every action of `filter` to the record at `recordPosition`, in
// item order, adding copies to the mailbox and noting them in `result`.
// When one of its actions cannot run, none is applied and the problem is
// added to `result`. True when the filter holds "Stop filtering" (the
// actions after it still run).
bool PerformActions(Engine& engine, const TtwFilterName& filter, qsizetype recordPosition,
                    FilterResult& result);

} // namespace qm
