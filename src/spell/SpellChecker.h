#pragma once

// Spell checking on Hunspell with the user's own words.

#include "spell/Dictionaries.h"
#include "spell/SpellText.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>

class Hunspell;

namespace qm {

class DictionaryEncoding;
class UserWords;

// One dictionary in use, the user's own words (a file in the profile
// folder, kept across runs) and the words ignored for this run.
//
// isCorrect(), suggestions() and misspelt() may be called from any thread
// at once; the Hunspell object, which is not thread-safe, is used by one
// caller at a time. The other calls, and the signals, belong to the thread
// the checker lives in. The editors' helpers share one checker through a
// std::shared_ptr (so it has no QObject parent); loading a dictionary takes
// a tenth of a second or more, so one checker can serve every window.
class SpellChecker : public QObject {
    Q_OBJECT
public:
    // Loads the dictionary of `folders` that fits `programLanguage` (see
    // chooseDictionary) and the user's words from `userWordsPath` (empty:
    // none are kept). Without any dictionary every word counts as correct.
    explicit SpellChecker(const QString& programLanguage, const QString& userWordsPath,
                          const QStringList& folders = defaultDictionaryFolders(),
                          QObject* parent = nullptr);
    ~SpellChecker() override;

    // The codes of the dictionaries found ("de_DE", "en_US", ...), sorted.
    QStringList availableLanguages() const;
    // The code of the dictionary in use; empty when there is none.
    QString language() const;
    // Switches to the dictionary `code` of availableLanguages(); false
    // (keeping the one in use) when there is no such dictionary.
    bool setLanguage(const QString& code);

    // Whether the dictionary, the user's words or the ignored words hold
    // `word`. Words with digits, addresses, words too long to be words, and
    // words in characters the dictionary cannot hold count as correct.
    bool isCorrect(const QString& word) const;
    // What the dictionary proposes for `word`, best first.
    QStringList suggestions(const QString& word) const;
    // The words of spellWords(text) that are not correct.
    QList<SpellWord> misspelt(QStringView text) const;

    // Keeps `word` in the user's words for good. The word counts as correct
    // from now on even when its file cannot be written; then raises Error.
    void addToDictionary(const QString& word);
    // Counts `word` as correct until the checker is destroyed.
    void ignore(const QString& word);
    QStringList userWords() const;
    // Whether the user's word file could not be read: its words are not in
    // use, and the next word added moves it aside (see UserWords).
    bool userWordsDamaged() const;

    // Words longer than this (in UTF-16 code units) are not checked.
    static constexpr int kMaxWordLength = 100;

Q_SIGNALS:
    // `word` was added or ignored: it, in any letter case, may now be right.
    void wordsChanged(const QString& word);
    // Another dictionary is in use: every answer may differ.
    void languageChanged();

private:
    struct Loaded;
    static std::unique_ptr<Loaded> load(const Dictionary& dictionary);

    QList<Dictionary> m_dictionaries;
    std::unique_ptr<UserWords> m_userWords;

    mutable QMutex m_mutex; // guards what follows
    std::unique_ptr<Loaded> m_loaded;
    QSet<QString> m_accepted; // the user's and the ignored words
};

} // namespace qm
