#pragma once

// Misspelt words underlined as the user types.

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace qm {

class SpellChecker;

// Underlines the misspelt words of a document with the platform's
// spell-check underline in red; quoted lines, addresses and words with
// digits are left alone (see spellWords).
//
// Typing never waits for the dictionary: each word's answer is kept, and
// words not yet known go to a worker thread in batches (while the user
// types, at a pause); when answers come, the blocks that waited for them are
// redone a few at a time between the user's key presses. A 100 KB body is
// so checked piece by piece.
//
// The highlighter keeps a marker in the user data of the blocks that wait
// (QTextBlockUserData). Deleting the highlighter takes its underlines away.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(std::shared_ptr<SpellChecker> checker, QTextDocument* document);
    ~SpellHighlighter() override;

    const std::shared_ptr<SpellChecker>& checker() const { return m_checker; }
    // Whether every word of the document has its answer and shows it.
    bool isUpToDate() const;
    static QTextCharFormat misspeltFormat();

    // Words sent to the worker at a time.
    static constexpr int kBatchSize = 256;
    // The pause in typing after which the words typed are checked, and the
    // longest they wait while the typing goes on.
    static constexpr int kTypingPauseMs = 300;
    static constexpr int kMaxWaitMs = 1000;
    // How long one turn of redoing blocks may keep the user waiting.
    static constexpr int kSliceMs = 4;

Q_SIGNALS:
    // Every answer asked for has come and is shown.
    void upToDate();

protected:
    void highlightBlock(const QString& text) override;

private:
    void ask(const QString& word);
    void sendBatch();
    void takeAnswers();
    void redoBlocks();
    void startRedo();
    bool needsRedo(const QTextBlock& block) const;
    void wordsChanged(const QString& word);
    void languageChanged();

    std::shared_ptr<SpellChecker> m_checker;
    QTextCharFormat m_format;
    QHash<QString, bool> m_answers; // word -> correct
    QSet<QString> m_asked;          // asked and not answered yet
    QStringList m_queue;            // asked, not yet sent
    QStringList m_sent;             // with the worker
    quint64 m_generation = 0;       // counts the dictionary's changes
    quint64 m_sentGeneration = 0;
    QSet<QString> m_changed; // answers that changed: their blocks are redone
    QTimer m_sendTimer;
    QElapsedTimer m_waitingSince; // the oldest word in the queue
    QElapsedTimer m_lastAsk;
    QTimer m_redoTimer;
    int m_redoBlock = 0;      // where the redoing goes on
    int m_redoBlockCount = 0; // the document's blocks when the pass began
    bool m_redoAgain = false;
    bool m_firstPass = false; // the document's first highlighting is due
    QFutureWatcher<QList<bool>> m_watcher;
    QThreadPool m_pool; // last: its destruction waits for the worker
};

} // namespace qm
