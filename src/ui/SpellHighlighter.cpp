#include "SpellHighlighter.h"

#include "spell/SpellChecker.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace qm {

namespace {

// Marks a block whose words were not all known when it was highlighted.
class Waiting : public QTextBlockUserData {};

// More answers than a long session of typing gathers (half-typed words
// among them): past this they are forgotten, and asked again as needed.
constexpr qsizetype kMaxAnswers = 200000;

} // namespace

SpellHighlighter::SpellHighlighter(std::shared_ptr<SpellChecker> checker, QTextDocument* document)
    : QSyntaxHighlighter(document), m_checker(std::move(checker)), m_format(misspeltFormat()) {
    m_pool.setMaxThreadCount(1);
    m_sendTimer.setSingleShot(true);
    m_redoTimer.setSingleShot(true);
    m_redoTimer.setInterval(0);
    connect(&m_sendTimer, &QTimer::timeout, this, &SpellHighlighter::sendBatch);
    connect(&m_redoTimer, &QTimer::timeout, this, &SpellHighlighter::redoBlocks);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &SpellHighlighter::takeAnswers);
    connect(m_checker.get(), &SpellChecker::wordsChanged, this, &SpellHighlighter::wordsChanged);
    connect(m_checker.get(), &SpellChecker::languageChanged, this,
            &SpellHighlighter::languageChanged);
    // QSyntaxHighlighter highlights a document that has text on the next
    // turn of the event loop; this timer comes after its own.
    if (document && !document->isEmpty()) {
        m_firstPass = true;
        QTimer::singleShot(0, this, [this] { m_firstPass = false; });
    }
}

SpellHighlighter::~SpellHighlighter() = default;

QTextCharFormat SpellHighlighter::misspeltFormat() {
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    f.setUnderlineColor(Qt::red);
    return f;
}

bool SpellHighlighter::isUpToDate() const {
    return !m_firstPass && m_queue.isEmpty() && m_sent.isEmpty() && !m_redoTimer.isActive() &&
           !m_sendTimer.isActive();
}

void SpellHighlighter::highlightBlock(const QString& text) {
    bool waiting = false;
    for (const SpellWord& w : spellWords(text)) {
        const QString word = text.mid(w.start, w.length);
        const auto answer = m_answers.constFind(word);
        if (answer == m_answers.cend()) {
            ask(word);
            waiting = true;
        } else if (!*answer) {
            setFormat(w.start, w.length, m_format);
        }
    }
    if (waiting != (currentBlockUserData() != nullptr)) {
        setCurrentBlockUserData(waiting ? new Waiting : nullptr);
    }
}

void SpellHighlighter::ask(const QString& word) {
    if (!m_asked.contains(word)) {
        m_asked.insert(word);
        m_queue.append(word);
    }
    const bool typing = m_lastAsk.isValid() && m_lastAsk.elapsed() < kTypingPauseMs;
    m_lastAsk.start();
    if (!m_sent.isEmpty()) {
        return; // the rest goes when the worker answers
    }
    // Words asked after a quiet spell, or a batch's worth, go at once. More
    // words soon after are the user typing: they wait for a pause, so that
    // the half-typed forms of a word are not underlined one after another,
    // but never longer than kMaxWaitMs.
    if (m_sendTimer.isActive() && m_sendTimer.interval() == 0) {
        return;
    }
    if (!typing || m_queue.size() >= kBatchSize) {
        m_sendTimer.start(0);
    } else if (!m_sendTimer.isActive()) {
        m_waitingSince.start();
        m_sendTimer.start(kTypingPauseMs);
    } else if (m_waitingSince.elapsed() + kTypingPauseMs <= kMaxWaitMs) {
        m_sendTimer.start(kTypingPauseMs);
    }
}

void SpellHighlighter::sendBatch() {
    if (!m_sent.isEmpty() || m_queue.isEmpty()) {
        return;
    }
    const qsizetype n = std::min<qsizetype>(kBatchSize, m_queue.size());
    m_sent = m_queue.first(n);
    m_queue.remove(0, n);
    m_sentGeneration = m_generation;
    m_watcher.setFuture(QtConcurrent::run(&m_pool, [checker = m_checker, words = m_sent] {
        QList<bool> answers;
        answers.reserve(words.size());
        for (const QString& w : words) {
            answers.append(checker->isCorrect(w));
        }
        return answers;
    }));
}

void SpellHighlighter::takeAnswers() {
    const QList<bool> answers = m_watcher.result();
    const QStringList words = std::exchange(m_sent, {});
    if (m_sentGeneration != m_generation) {
        // Asked of a dictionary that has changed since: ask again what is
        // still wanted.
        for (const QString& w : words) {
            if (m_asked.contains(w)) {
                m_queue.append(w);
            }
        }
    } else {
        if (m_answers.size() > kMaxAnswers) {
            m_answers.clear();
        }
        for (qsizetype i = 0; i < words.size(); ++i) {
            m_answers.insert(words[i], answers.value(i, true));
            m_asked.remove(words[i]);
        }
    }
    m_sendTimer.stop();
    sendBatch(); // what came meanwhile
    startRedo();
}

void SpellHighlighter::startRedo() {
    if (m_redoTimer.isActive()) {
        m_redoAgain = true; // blocks before the pass's place may wait too
        return;
    }
    m_redoBlock = 0;
    m_redoBlockCount = document() ? document()->blockCount() : 0;
    m_redoTimer.start();
}

bool SpellHighlighter::needsRedo(const QTextBlock& block) const {
    const bool waiting = block.userData() != nullptr;
    if (!waiting && m_changed.isEmpty()) {
        return false;
    }
    const QString text = block.text();
    for (const SpellWord& w : spellWords(text)) {
        const QString word = text.mid(w.start, w.length);
        if (waiting ? !m_answers.contains(word) : m_changed.contains(word)) {
            return !waiting;
        }
    }
    return waiting;
}

void SpellHighlighter::redoBlocks() {
    QTextDocument* doc = document();
    if (!doc) {
        return;
    }
    QElapsedTimer slice;
    slice.start();
    for (QTextBlock b = doc->findBlockByNumber(m_redoBlock); b.isValid(); b = b.next()) {
        if (needsRedo(b)) {
            rehighlightBlock(b);
        }
        ++m_redoBlock;
        if (slice.elapsed() >= kSliceMs) {
            m_redoTimer.start();
            return;
        }
    }
    // Blocks added or removed meanwhile may have moved some past the pass.
    if (std::exchange(m_redoAgain, false) || doc->blockCount() != m_redoBlockCount) {
        startRedo();
        return;
    }
    m_changed.clear();
    if (isUpToDate()) {
        Q_EMIT upToDate();
    }
}

void SpellHighlighter::wordsChanged(const QString& word) {
    ++m_generation;
    // The word is now right in any letter case; only answers that said
    // otherwise can change.
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
        if (!it.value() && it.key().compare(word, Qt::CaseInsensitive) == 0 &&
            m_checker->isCorrect(it.key())) {
            it.value() = true;
            m_changed.insert(it.key());
        }
    }
    if (!m_changed.isEmpty()) {
        startRedo();
    }
}

void SpellHighlighter::languageChanged() {
    ++m_generation;
    m_answers.clear();
    m_asked.clear();
    m_queue.clear();
    m_changed.clear();
    rehighlight();
}

} // namespace qm
