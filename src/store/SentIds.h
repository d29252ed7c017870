#pragma once

// The Message-IDs of the mail the user sent, so that an answer to one of
// them is known for a reply to his own mail. Kept in a small file of its own
// beside the mailbox: one Message-ID a line, oldest first, the newest
// kSentIdsKept of them.

#include <QSet>
#include <QString>

#include <deque>

namespace qm {

inline constexpr char kSentIdsFileName[] = "sentids.dat";
inline constexpr qsizetype kSentIdsKept = 50000;

class SentIds {
public:
    // The Message-ID in the form kept: without blanks and angle brackets;
    // empty for text that is no Message-ID.
    static QString normalized(QStringView messageId);

    bool contains(QStringView messageId) const;
    // Adds a Message-ID (any form); the oldest goes once more than
    // kSentIdsKept are kept. False when it was there already or is none.
    bool add(QStringView messageId);
    qsizetype size() const { return qsizetype(m_order.size()); }
    void clear();

    // Reads the file over what is kept: every line that holds a Message-ID,
    // the newest kSentIdsKept. Raises "Cannot open file "%s". %s" when it
    // cannot be read.
    void load(const QString& path);
    // Writes the whole file (atomically, for the user alone). Raises the
    // writer's errors.
    void save(const QString& path) const;

private:
    std::deque<QString> m_order; // oldest first
    QSet<QString> m_known;       // the same, to look up
};

} // namespace qm
