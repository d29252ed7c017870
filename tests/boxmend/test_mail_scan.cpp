// The scan of a mail file, streamed in chunks, against the plain reading of
// the whole file at once: the same messages, wherever the chunks end and
// however the file is damaged; no line lost.

#include "boxmend/MailFileScanner.h"

#include "platform/Error.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace qm;
using namespace qm::boxmend;
using qm::test::TempFolder;

namespace {

struct Scanned {
    QList<QByteArray> messages; // each message's text
    qint64 linesBefore = 0;
    bool operator==(const Scanned&) const = default;
};

// The whole file as lines (LF or CR LF ends one, other CRs dropped), cut at
// separator lines that follow an empty line (or come before any message).
Scanned readWhole(const QByteArray& file, const SeparatorStamp& stamps) {
    QList<QByteArray> lines = file.split('\n');
    if (file.endsWith('\n') || file.isEmpty()) {
        lines.removeLast(); // nothing after the last line end
    }
    Scanned s;
    bool open = false;
    bool afterEmpty = false;
    for (QByteArray& line : lines) {
        line.removeIf([](char c) { return c == '\r'; });
        const bool mayBegin = !open || afterEmpty;
        afterEmpty = line.isEmpty();
        if (mayBegin && stamps.isSeparatorLine(line)) {
            s.messages.append(QByteArray());
            open = true;
        } else if (open) {
            s.messages.last() += line + "\r\n";
        } else {
            ++s.linesBefore;
        }
    }
    return s;
}

Scanned scanFile(const QString& path, const SeparatorStamp& stamps) {
    MailFileScanner scanner(stamps);
    Scanned s;
    scanner.scan(path, [&](const FoundMessage& m) {
        s.messages.append(m.text);
        EXPECT_EQ(m.lineCount, m.text.count("\r\n"));
        EXPECT_EQ(m.lastLineEmpty,
                  m.text.isEmpty() || m.text.endsWith("\r\n\r\n") || m.text == "\r\n");
    });
    s.linesBefore = scanner.linesBeforeFirstMessage();
    return s;
}

// A mail file a little over one read chunk, with entries of many sizes.
QByteArray sampleMailFile(QRandomGenerator& rng) {
    QByteArray file;
    int n = 0;
    while (file.size() < (1 << 20) + 300000) {
        file += "From sender" + QByteArray::number(n) + "@example.org Mon Feb 05 10:00:0" +
                QByteArray::number(n % 10) + " 2024\r\n";
        file += "Subject: " + QByteArray::number(n++) + "\r\n\r\n";
        const int lines = int(rng.bounded(40));
        for (int l = 0; l < lines; ++l) {
            file += QByteArray(int(rng.bounded(120)), 'a' + char(l % 26)) + "\r\n";
        }
        file += "\r\n\r\n\r\n";
    }
    return file;
}

} // namespace

TEST(MailScan, StreamedScanFindsWhatTheWholeFileHoldsHoweverDamaged) {
    const SeparatorStamp stamps{QLocale::c()};
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("mailbox.mbx"));
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator rng(seed);
    const QByteArray good = sampleMailFile(rng);
    const QByteArray pieces[] = {
        "\n",        "\r",    "\r\n", QByteArray(1, '\0'),
        "\nFrom x ", "From ", "\n\n", "\nFrom a@b Tue Mar 05 01:02:03 2024\n"};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        QByteArray file = good;
        if (round < 8) {
            // A separator line across the end of the first chunk.
            file.insert((1 << 20) - 30 + round * 7, pieces[std::size(pieces) - 1]);
        }
        const int edits = int(rng.bounded(12));
        for (int e = 0; e < edits && !file.isEmpty(); ++e) {
            // Half the damage lands around the end of the first chunk.
            const qsizetype at =
                rng.bounded(2) == 0
                    ? qsizetype(rng.bounded(quint32(file.size())))
                    : std::min(qsizetype((1 << 20) - 40 + rng.bounded(80)), file.size() - 1);
            switch (rng.bounded(4)) {
            case 0:
                file[at] = char(rng.bounded(256));
                break;
            case 1:
                file.insert(at, pieces[rng.bounded(quint32(std::size(pieces)))]);
                break;
            case 2:
                file.remove(at, rng.bounded(200));
                break;
            default:
                if (rng.bounded(8) == 0) {
                    file.truncate(at);
                }
                break;
            }
        }
        qm::test::writeAll(path, file);
        const Scanned streamed = scanFile(path, stamps);
        const Scanned whole = readWhole(file, stamps);
        EXPECT_EQ(streamed.linesBefore, whole.linesBefore);
        ASSERT_EQ(streamed.messages.size(), whole.messages.size());
        EXPECT_TRUE(streamed == whole);
    }
}

TEST(MailScan, MissingFileIsAnError) {
    TempFolder dir;
    const SeparatorStamp stamps;
    MailFileScanner scanner(stamps);
    EXPECT_THROW(scanner.scan(dir.file(QStringLiteral("none.mbx")), [](const FoundMessage&) {}),
                 Error);
}
