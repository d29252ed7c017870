/*
 * Each command writes straight into the mailbox records at the given positions and skips any
 * position outside the record list. It then goes through saved(), which repaints the rows and
 * writes the index. Only MarkRead refuses while the mailbox is busy; the other commands change
 * records regardless.
 */
#include "MessageCommands.h"

#include "core/Engine.h"
#include "platform/Error.h"

namespace qm {

bool MessageCommands::valid(qsizetype record) const {
    return record >= 0 && record < m_e.mailbox.MailItems.size();
}

// The rows show the change at once; the index keeps it. A failed save is
// told: the change stays in memory and goes with the next save.
void MessageCommands::saved() {
    m_e.view->refreshRows();
    try {
        m_e.SaveIndex();
    } catch (const Error& e) {
        m_e.prompts.error(e.message());
    }
}

bool MessageCommands::MarkRead(const QList<qsizetype>& records, bool read) {
    if (m_e.MailboxBusy) {
        return false;
    }
    for (const qsizetype r : records) {
        if (valid(r)) {
            m_e.mailbox.MailItems[r].F1 = read;
        }
    }
    m_e.view->refreshFolderTree();
    // The count is cleared before UpdateStatus and UpdateTray, so both repaint with 0.
    m_e.NewInboxCount = 0;
    m_e.view->UpdateStatus();
    m_e.view->UpdateTray();
    saved();
    return true;
}

void MessageCommands::ToggleFlag(const QList<qsizetype>& records) {
    for (const qsizetype r : records) {
        if (valid(r)) {
            m_e.mailbox.MailItems[r].F5 = !m_e.mailbox.MailItems[r].F5;
        }
    }
    saved();
}

void MessageCommands::SetLabel(const QList<qsizetype>& records, int label) {
    // A label outside 0..6 changes no record and saves nothing.
    if (label < 0 || label > 6) {
        return;
    }
    for (const qsizetype r : records) {
        if (valid(r)) {
            m_e.mailbox.MailItems[r].F13 = label;
        }
    }
    saved();
}

int MessageCommands::NextLabel(int current) {
    if (current < 0 || current > 6) {
        return -1;
    }
    // For example, 0 gives 1, 3 gives 4 and 6 wraps back to 0.
    return current == 6 ? 0 : current + 1;
}

void MessageCommands::SetNote(qsizetype record, const QString& text) {
    if (!valid(record)) {
        return;
    }
    // Trimming comes before the cut, so leading and trailing spaces never use up the 250
    // characters.
    m_e.mailbox.MailItems[record].F14 = text.trimmed().left(kMaxNoteLength);
    saved();
}

} // namespace qm
