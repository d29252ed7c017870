/*
 * Searches the chosen records' stored text in the mail file. run refuses an empty text, a busy
 * mailbox or a bad pattern, then gathers each wanted record's position, offset and length and, on
 * a worker through runBlocking, maps the whole mail file and matches each entry's bytes in place,
 * reporting progress by bytes done. MailboxBusy is held for the search through BusyGuard.
 * patternError reuses compile only for its message.
 */
#include "MailSearch.h"

#include "core/Engine.h"
#include "platform/Error.h"
#include "platform/Worker.h"

// PCRE2 needs the code unit width set before its header; 8 selects the byte-wide functions used
// below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {

namespace {

// Numbers in the shared message table.
enum Text { mbBusy = 72, mbWait = 73 };

// The program's options, on the mail file's bytes: UTF-8 where the entry
// is UTF-8, and bytes that are not (8-bit mail of another charset) never
// match a non-ASCII letter but do not stop the search (PCRE2's
// MATCH_INVALID_UTF).
constexpr uint32_t kOptions = PCRE2_CASELESS | PCRE2_UNGREEDY | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

Code compile(const QString& pattern, QString* error) {
    const QByteArray utf8 = pattern.toUtf8();
    int code = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed, so the pattern is not cut at a NUL.
    Code compiled(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), utf8.size(),
                                kOptions, &code, &offset, nullptr));
    if (!compiled) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(code, buffer, sizeof buffer);
        if (error) {
            *error = QStringLiteral("The search text is not a valid pattern: %1 (at character %2).")
                         .arg(QString::fromUtf8(reinterpret_cast<const char*>(buffer)))
                         .arg(QString::fromUtf8(utf8.left(qsizetype(offset))).size() + 1);
        }
        return {};
    }
    // Its result is not checked; matching works without JIT too.
    pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE); // the interpreter when JIT is missing
    return compiled;
}

struct Entry {
    qsizetype record;
    qint64 offset;
    qint64 length;
};

} // namespace

QString MailSearch::patternError(const QString& pattern) {
    QString error;
    compile(pattern, &error);
    return error;
}

std::optional<SearchOutcome> MailSearch::run(const QString& text, bool allFolders,
                                             WorkControl* control) {
    // An empty text ends the search without a message.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (m_e.MailboxBusy) {
        m_e.prompts.beep();
        m_e.prompts.error(m_e.texts.mb(mbBusy) + QLatin1Char('\n') + m_e.texts.mb(mbWait));
        return std::nullopt;
    }
    QString error;
    Code code = compile(text, &error);
    if (!code) {
        m_e.prompts.beep();
        m_e.prompts.error(error);
        return std::nullopt;
    }
    BusyGuard busy(m_e.MailboxBusy);
    WorkControl none;
    // A local control stands in when none is given, so the code below needs no null checks and is
    // never cancelled.
    WorkControl& ctl = control ? *control : none;

    std::vector<Entry> entries;
    qint64 bytes = 0;
    const auto& items = m_e.mailbox.MailItems;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TMailMessageItem& r = items[i];
        const bool wanted =
            allFolders ? (r.F0 != keys::Purge && r.F0 != keys::Private) : r.F0 == m_e.CurrentFolder;
        // Entries take F15 as the offset and F10 as the length in the mail file; records with no
        // length are skipped.
        if (wanted && r.F10 > 0) {
            entries.push_back({i, r.F15, r.F10});
            bytes += r.F10;
        }
    }

    const QString path = m_e.mailFilePath();
    // Example: 500 of 2000 bytes done gives 25; with no bytes the report is 100. The product is
    // taken in qint64.
    const auto report = [&](qint64 done) { ctl.report(bytes > 0 ? int(done * 100 / bytes) : 100); };
    RunningWork running(m_e, ctl);
    try {
        SearchOutcome outcome = runBlocking([&]() {
            SearchOutcome out;
            QFile file(path);
            // With no entries the file is never opened, so a missing mail file is no error here.
            if (entries.empty()) {
                return out;
            }
            if (!file.open(QIODevice::ReadOnly)) {
                throw Error(QStringLiteral("Cannot read the mail file \"%1\": %2")
                                .arg(path, file.errorString()));
            }
            const qint64 size = file.size();
            // An empty file is not mapped; then every entry, having a positive length, fails the
            // bounds check below.
            const uchar* map = size > 0 ? file.map(0, size) : nullptr;
            if (map == nullptr && size > 0) {
                throw Error(QStringLiteral("Cannot read the mail file \"%1\": %2")
                                .arg(path, file.errorString()));
            }
            std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
                pcre2_match_data_create_from_pattern(code.get(), nullptr));
            qint64 done = 0;
            for (const Entry& e : entries) {
                if (ctl.cancelled) {
                    out.cancelled = true;
                    break;
                }
                // An entry the file does not hold whole is not searched.
                if (e.offset >= 0 && e.offset <= size && e.length <= size - e.offset) {
                    const int rc = pcre2_match(code.get(), map + e.offset, PCRE2_SIZE(e.length), 0,
                                               0, match.get(), nullptr);
                    // Negative results, no match and match errors alike, leave the record out.
                    if (rc >= 0) {
                        out.found << e.record;
                    }
                }
                // Skipped entries count as done too, so progress still reaches the total.
                done += e.length;
                report(done);
            }
            return out;
        });
        // Reports still queued die with the control; the end is told here.
        if (ctl.progress && !outcome.cancelled) {
            ctl.progress(100);
        }
        return outcome;
    } catch (const Error& e) {
        m_e.prompts.beep();
        m_e.prompts.error(e.message());
        return std::nullopt;
    }
}

} // namespace qm
