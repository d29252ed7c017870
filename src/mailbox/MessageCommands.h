#pragma once

// What the user does to messages in the list besides moving and deleting
// them: read state, flags, labels and notes. Each command changes the
// records, tells the window what to repaint and saves the index.

#include <QList>
#include <QString>

namespace qm {

class Engine;

class MessageCommands {
public:
    // A note holds at most this many characters.
    static constexpr int kMaxNoteLength = 250;

    explicit MessageCommands(Engine& engine) : m_e(engine) {}

    // Marks the records read or unread. Nothing happens while the mailbox
    // is busy (false is returned). Afterwards the new-message count is 0,
    // and the tree, the rows, the status bar and the tray are repainted.
    bool MarkRead(const QList<qsizetype>& records, bool read);
    // Toggles the flag of each record.
    void ToggleFlag(const QList<qsizetype>& records);
    // Gives the records label 1..6, or none with 0.
    void SetLabel(const QList<qsizetype>& records, int label);
    // The label the Label button gives after `current`: 1 after none, one
    // more up to 6, none after 6; -1 (nothing to do) for any other value.
    static int NextLabel(int current);
    // The record's note: `text` trimmed and cut to kMaxNoteLength.
    void SetNote(qsizetype record, const QString& text);

private:
    bool valid(qsizetype record) const;
    void saved();

    Engine& m_e;
};

} // namespace qm
