#include "SpellChecker.h"

#include "DictionaryEncoding.h"
#include "UserWords.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <hunspell.hxx>

#include <cctype>

namespace qm {

struct SpellChecker::Loaded {
    QString code;
    std::unique_ptr<Hunspell> hunspell;
    std::unique_ptr<DictionaryEncoding> encoding;
    QSet<QChar::Script> scripts; // of the language's letters; empty: unknown

    // A word written in none of the language's scripts ("日本語" in an
    // English mail) is not for this dictionary to judge.
    bool foreign(const QString& word) const {
        if (scripts.isEmpty()) {
            return false;
        }
        for (const QChar c : word) {
            if (c.isLetter() && scripts.contains(c.script())) {
                return false;
            }
        }
        return true;
    }

    // The word as the dictionary spells it; nothing when it cannot.
    std::optional<std::string> encode(const QString& word) const {
        bool plain = true;
        for (const QChar c : word) {
            // Hunspell holds no characters beyond the Basic Multilingual Plane.
            if (c.isSurrogate()) {
                return std::nullopt;
            }
            // Below the combining marks nothing composes further.
            plain = plain && c.unicode() < 0x300;
        }
        // Dictionaries are written in composed characters.
        return encoding->encode(plain ? word : word.normalized(QString::NormalizationForm_C));
    }

    // Hunspell then also takes the word's capitalised and upper-case forms,
    // and offers it among its suggestions.
    void teach(const QString& word) const {
        if (const auto bytes = encode(word)) {
            hunspell->add(*bytes);
        }
    }
};

namespace {

// The scripts of the letters Hunspell tries when it looks for suggestions
// (the TRY line of the .aff file): the letters the language is written in.
QSet<QChar::Script> scriptsOf(const QString& affPath, DictionaryEncoding& encoding) {
    QSet<QChar::Script> scripts;
    QFile aff(affPath);
    if (!aff.open(QIODevice::ReadOnly)) {
        return scripts;
    }
    while (!aff.atEnd()) {
        const QByteArray line = aff.readLine().trimmed();
        if (!line.startsWith("TRY") || line.size() < 5 || !std::isspace(line.at(3))) {
            continue;
        }
        for (const QChar c : encoding.decode(line.mid(4).trimmed().toStdString())) {
            if (c.isLetter()) {
                scripts.insert(c.script());
            }
        }
        break;
    }
    return scripts;
}

bool checkable(const QString& word) {
    if (word.isEmpty() || word.size() > SpellChecker::kMaxWordLength) {
        return false;
    }
    for (const QChar c : word) {
        if (c.isNumber() || c.isSpace()) {
            return false;
        }
    }
    return !looksLikeAddress(word);
}

} // namespace

SpellChecker::SpellChecker(const QString& programLanguage, const QString& userWordsPath,
                           const QStringList& folders, QObject* parent)
    : QObject(parent), m_dictionaries(findDictionaries(folders)),
      m_userWords(std::make_unique<UserWords>(userWordsPath)) {
    for (const QString& w : m_userWords->words()) {
        m_accepted.insert(w);
    }
    const QString code = chooseDictionary(programLanguage, availableLanguages());
    for (const Dictionary& d : std::as_const(m_dictionaries)) {
        if (d.code == code) {
            m_loaded = load(d);
            break;
        }
    }
    if (m_loaded) {
        for (const QString& w : std::as_const(m_accepted)) {
            m_loaded->teach(w);
        }
    }
}

SpellChecker::~SpellChecker() = default;

std::unique_ptr<SpellChecker::Loaded> SpellChecker::load(const Dictionary& dictionary) {
    // Hunspell takes missing files for empty ones and would then call every
    // word wrong.
    if (!QFileInfo(dictionary.affPath).isReadable() ||
        !QFileInfo(dictionary.dicPath).isReadable()) {
        return nullptr;
    }
    auto loaded = std::make_unique<Loaded>();
    loaded->code = dictionary.code;
    loaded->hunspell =
        std::make_unique<Hunspell>(QFile::encodeName(dictionary.affPath).constData(),
                                   QFile::encodeName(dictionary.dicPath).constData());
    loaded->encoding = std::make_unique<DictionaryEncoding>(loaded->hunspell->get_dict_encoding());
    loaded->scripts = scriptsOf(dictionary.affPath, *loaded->encoding);
    return loaded;
}

QStringList SpellChecker::availableLanguages() const {
    QStringList codes;
    for (const Dictionary& d : m_dictionaries) {
        codes << d.code;
    }
    return codes;
}

QString SpellChecker::language() const {
    const QMutexLocker lock(&m_mutex);
    return m_loaded ? m_loaded->code : QString();
}

bool SpellChecker::setLanguage(const QString& code) {
    for (const Dictionary& d : std::as_const(m_dictionaries)) {
        if (d.code != code) {
            continue;
        }
        std::unique_ptr<Loaded> loaded = load(d);
        if (!loaded) {
            return false;
        }
        {
            const QMutexLocker lock(&m_mutex);
            for (const QString& w : std::as_const(m_accepted)) {
                loaded->teach(w);
            }
            m_loaded.swap(loaded);
        }
        Q_EMIT languageChanged();
        return true; // the old dictionary goes here, outside the lock
    }
    return false;
}

bool SpellChecker::isCorrect(const QString& word) const {
    if (!checkable(word)) {
        return true;
    }
    const QMutexLocker lock(&m_mutex);
    if (!m_loaded || m_accepted.contains(word)) {
        return true;
    }
    if (m_loaded->foreign(word)) {
        return true;
    }
    const auto bytes = m_loaded->encode(word);
    return !bytes || m_loaded->hunspell->spell(*bytes);
}

QStringList SpellChecker::suggestions(const QString& word) const {
    QStringList out;
    if (!checkable(word)) {
        return out;
    }
    const QMutexLocker lock(&m_mutex);
    if (!m_loaded || m_loaded->foreign(word)) {
        return out;
    }
    if (const auto bytes = m_loaded->encode(word)) {
        for (const std::string& s : m_loaded->hunspell->suggest(*bytes)) {
            out << m_loaded->encoding->decode(s);
        }
    }
    return out;
}

QList<SpellWord> SpellChecker::misspelt(QStringView text) const {
    QList<SpellWord> out;
    for (const SpellWord& w : spellWords(text)) {
        if (!isCorrect(text.sliced(w.start, w.length).toString())) {
            out.append(w);
        }
    }
    return out;
}

void SpellChecker::ignore(const QString& word) {
    if (!checkable(word)) {
        return;
    }
    {
        const QMutexLocker lock(&m_mutex);
        m_accepted.insert(word);
        if (m_loaded) {
            m_loaded->teach(word);
        }
    }
    Q_EMIT wordsChanged(word);
}

void SpellChecker::addToDictionary(const QString& word) {
    if (!checkable(word)) {
        return;
    }
    ignore(word);
    m_userWords->add(word);
}

QStringList SpellChecker::userWords() const {
    return m_userWords->words();
}

bool SpellChecker::userWordsDamaged() const {
    return m_userWords->damaged();
}

} // namespace qm
