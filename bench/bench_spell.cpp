// Spell checking of a message body: the checker's speed over a 100 KB body
// (words a second, every word asked of Hunspell), and typing 10,000
// characters, one key press at a time, into the middle of a 100 KB body in
// a real QPlainTextEdit with the spelling underlines on: the longest pause a
// key press makes, the 99th percentile and the median, beside the same
// typing without spelling. Bodies with 2% of their words misspelt (a hasty
// letter) and with 15% (every line underlined), of words from the English
// dictionary, the misspelt ones with two letters swapped.
//
// Usage: bench_spell   (QT_QPA_PLATFORM=offscreen, or under xvfb-run)

#include "BenchSupport.h"

#include "spell/SpellChecker.h"
#include "ui/SpellHighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace qm;
using namespace qm::bench;

namespace {

// The words of a letter: every fifth plain lower-case word of the English
// dictionary, for a vocabulary of thousands.
QStringList vocabulary() {
    QStringList out;
    for (const Dictionary& d : findDictionaries(defaultDictionaryFolders())) {
        if (d.code != QLatin1String("en_US")) {
            continue;
        }
        QFile dic(d.dicPath);
        if (!dic.open(QIODevice::ReadOnly)) {
            break;
        }
        int n = 0;
        while (!dic.atEnd()) {
            const QString word =
                QString::fromUtf8(dic.readLine()).section(QLatin1Char('/'), 0, 0).trimmed();
            static const QRegularExpression plain(QStringLiteral("^[a-z]{2,}$"));
            if (plain.match(word).hasMatch() && n++ % 5 == 0) {
                out << word;
            }
        }
    }
    return out;
}

// Lines of about 70 characters of words, `wrongPercent` of them misspelt
// (two letters swapped).
QString words(int chars, int wrongPercent, QRandomGenerator& rng) {
    static const QStringList known = vocabulary();
    QString out;
    QString line;
    while (out.size() < chars) {
        QString word = known.at(rng.bounded(int(known.size())));
        if (int(rng.bounded(100)) < wrongPercent) {
            const int i = int(rng.bounded(int(word.size()) - 1));
            std::swap(word[i], word[i + 1]);
        }
        line += word;
        line += rng.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        if (line.size() > 70) {
            out += line.trimmed() + QLatin1Char('\n');
            line.clear();
        }
    }
    return out.left(chars);
}

// A reply: its own lines, a tenth quoted, some with an address.
QString body(int wrongPercent, QRandomGenerator& rng) {
    QStringList lines = words(100 * 1024, wrongPercent, rng).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % 10 == 3) {
            lines[i].prepend(QStringLiteral("> "));
        } else if (i % 25 == 7) {
            lines[i] += QStringLiteral(" https://example.org/page?id=%1").arg(i);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

int underlines(const QTextDocument* doc) {
    int n = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
            n += r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline ? 1 : 0;
        }
    }
    return n;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Types `text` into the middle of `editor`, one key press at a time, each
// followed by the events it causes (the answers, the underlines, painting),
// and prints the pauses.
void type(QPlainTextEdit& editor, const QString& text) {
    QTextCursor middle(editor.document());
    middle.setPosition(editor.document()->characterCount() / 2);
    middle.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(middle);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCoreApplication::processEvents();

    std::vector<double> pauses;
    pauses.reserve(size_t(text.size()));
    QElapsedTimer t;
    for (const QChar c : text) {
        t.start();
        if (c == u'\n') {
            QTest::keyClick(&editor, Qt::Key_Return);
        } else {
            QTest::keyClick(&editor, c.toLatin1());
        }
        QCoreApplication::processEvents();
        pauses.push_back(t.nsecsElapsed() / 1e6);
    }
    const auto over30 =
        std::count_if(pauses.begin(), pauses.end(), [](double ms) { return ms > 30; });
    std::printf("  typing %lld characters: pause per key median %.2f ms, 99th percentile %.2f ms, "
                "longest %.2f ms, over 30 ms: %lld\n",
                qlonglong(text.size()), percentile(pauses, 0.5), percentile(pauses, 0.99),
                *std::max_element(pauses.begin(), pauses.end()), qlonglong(over30));
}

// `body` in an editor, with the underlines when there is a checker, then
// `typed` typed into it.
bool editorRun(const char* title, const QString& body, const QString& typed,
               const std::shared_ptr<SpellChecker>& checker) {
    std::printf("\n%s\n", title);
    QPlainTextEdit editor;
    editor.resize(800, 600);
    std::unique_ptr<SpellHighlighter> highlighter;
    if (checker) {
        highlighter = std::make_unique<SpellHighlighter>(checker, editor.document());
    }
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) {
        std::fprintf(stderr, "the editor was not shown\n");
        return false;
    }
    QElapsedTimer t;
    t.start();
    editor.setPlainText(body);
    const double setSeconds = seconds(t);
    // The event loop's longest turn while the body is checked: what a key
    // pressed meanwhile would wait for.
    double longestTurnMs = 0;
    QElapsedTimer turn;
    do {
        turn.start();
        QCoreApplication::processEvents();
        longestTurnMs = std::max(longestTurnMs, turn.nsecsElapsed() / 1e6);
    } while (highlighter && !highlighter->isUpToDate() && seconds(t) < 60);
    std::printf("  100 KB body put in: %.3f s; ", setSeconds);
    if (highlighter) {
        std::printf("checked and underlined after %.3f s (%d underlines), the event loop's "
                    "longest turn meanwhile %.2f ms\n",
                    seconds(t), underlines(editor.document()), longestTurnMs);
    } else {
        std::printf("shown after %.3f s\n", seconds(t));
    }
    type(editor, typed);
    if (highlighter && !QTest::qWaitFor([&] { return highlighter->isUpToDate(); }, 60000)) {
        std::fprintf(stderr, "the typed text was not checked within a minute\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QRandomGenerator rng(42);

    QElapsedTimer t;
    t.start();
    auto checker = std::make_shared<SpellChecker>(QStringLiteral("English"), QString());
    std::printf("Dictionary %s loaded in %.3f s\n", qPrintable(checker->language()), seconds(t));
    if (checker->language() != QLatin1String("en_US")) {
        std::fprintf(stderr, "the en_US dictionary is not installed (scripts/deps.sh)\n");
        return 1;
    }
    if (checker->availableLanguages().contains(QStringLiteral("de_DE"))) {
        t.start();
        const SpellChecker german(QStringLiteral("Deutsch"), QString());
        std::printf("Dictionary %s loaded in %.3f s\n", qPrintable(german.language()), seconds(t));
    }

    // The checker alone: every word asked, none remembered.
    const QString text = body(15, rng);
    t.start();
    const QList<SpellWord> found = spellWords(text);
    const double splitSeconds = seconds(t);
    std::vector<double> runs;
    qsizetype wrong = 0;
    for (int run = 0; run < 5; ++run) {
        t.start();
        wrong = 0;
        for (const SpellWord& w : found) {
            wrong += checker->isCorrect(text.mid(w.start, w.length)) ? 0 : 1;
        }
        runs.push_back(seconds(t));
    }
    const double checkSeconds = percentile(runs, 0.5);
    QSet<QString> distinct;
    for (const SpellWord& w : found) {
        distinct.insert(text.mid(w.start, w.length));
    }
    std::printf("Body of %.0f KB, %lld words to check (%lld different, %lld misspelt): split in "
                "%.4f s, checked in %.4f s (median of 5) = %.0f words/s\n",
                text.size() / 1024.0, qlonglong(found.size()), qlonglong(distinct.size()),
                qlonglong(wrong), splitSeconds, checkSeconds, found.size() / checkSeconds);

    const QString hasty = body(2, rng);
    const QString typed = words(10000, 2, rng);
    const QString typedBadly = words(10000, 15, rng);
    const bool ok = editorRun("Without spelling, 2% misspelt:", hasty, typed, nullptr) &&
                    editorRun("With spelling, 2% misspelt:", hasty, typed, checker) &&
                    editorRun("With spelling, 15% misspelt:", text, typedBadly, checker);
    return ok ? 0 : 1;
}
