// The search over the stored entries of the mail file.
#include "mailbox/MailSearch.h"

#include "core/Engine.h"
#include "store/MailFile.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm;

namespace {

// Each test gets its own temporary profile folder, scripted prompts and a freshly loaded engine.
struct Search : ::testing::Test {
    qm::test::TempFolder dir;
    qm::test::ScriptedPrompts prompts;
    std::unique_ptr<Engine> e;

    void SetUp() override {
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        e->LoadMailbox();
        e->CurrentFolder = keys::Inbox;
        // The order of these calls fixes the indexes the tests expect: 0, 1 and 5 are Inbox, 2 is
        // Junk, 3 is Purge and 4 is Private.
        store(keys::Inbox, "From: ann@example.org\r\nSubject: Lunch\r\n\r\nThe Blue bird sings.");
        store(keys::Inbox, "From: bob@example.org\r\nSubject: Plans\r\n\r\nblue\r\nbird");
        store(keys::Junk, "From: eve@evil.example\r\nSubject: BLUE pills\r\n\r\nbuy");
        store(keys::Purge, "From: old@example.org\r\nSubject: blue\r\n\r\ngone");
        store(keys::Private, "From: me@example.org\r\nSubject: blue diary\r\n\r\nsecret");
        store(keys::Inbox, "From: carl@example.org\r\nSubject: Caf\xc3\xa9\r\n\r\n\xe9t\xe9 8-bit");
    }
    void store(const QString& key, const QByteArray& source) {
        const EntryLocation at =
            AppendMessage(e->mailFilePath(), QStringLiteral("x@y.org"), splitLines(source));
        TMailMessageItem r;
        r.F0 = key;
        r.F15 = at.offset;
        r.F10 = at.length;
        e->mailbox.addMessage(r);
    }
    // Returns {-1} when run gives no outcome (refused or invalid pattern), which keeps that case
    // apart from an empty match list. Either way, the busy flag must be cleared again.
    QList<qsizetype> found(const QString& text, bool all) {
        const std::optional<SearchOutcome> out = MailSearch(*e).run(text, all);
        EXPECT_FALSE(e->MailboxBusy);
        return out ? out->found : QList<qsizetype>{-1};
    }
};

TEST_F(Search, MatchesWholeEntriesOfTheFolderShownOrOfAllFolders) {
    struct Row {
        const char* text;
        bool all;
        QList<qsizetype> found;
    };
    // Matching ignores case ("Blue", "BLUE"). In entry 1, "blue" and "bird" sit on separate lines,
    // so ".*" cannot join them. Entry 5 holds no "blue", and the Purge and Private entries are
    // left out even when searching all folders.
    const Row rows[] = {
        {"blue", false, {0, 1}},         {"blue", true, {0, 1, 2}}, // never purged or private mail
        {"blue.*bird", false, {0}},                                 // "." stops at the line end
        {"x@y\\.org", false, {0, 1, 5}}, // the separator line is searched too
        {"CAF\xc3\x89", false, {5}},     // letters beyond ASCII, in any case
        {"nothing like this", true, {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(found(QString::fromUtf8(r.text), r.all), r.found) << r.text;
    }
    // A valid search shows no prompt at all.
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(Search, InvalidPatternIsToldAndLeavesTheMailboxFree) {
    EXPECT_FALSE(MailSearch::patternError(QStringLiteral("blue(")).isEmpty());
    EXPECT_TRUE(MailSearch::patternError(QStringLiteral("blue")).isEmpty());
    // An invalid pattern gives no outcome, one error message and one beep.
    EXPECT_EQ(found(QStringLiteral("blue("), false), QList<qsizetype>{-1});
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].startsWith(QStringLiteral("error: The search text is not a valid")))
        << prompts.log[0].toStdString();
    EXPECT_EQ(prompts.beeps, 1);
}

TEST_F(Search, RefusedWhileTheMailboxIsBusyAndNothingForAnEmptyText) {
    // An empty text is refused without a prompt.
    EXPECT_FALSE(MailSearch(*e).run(QString(), true));
    e->MailboxBusy = true;
    EXPECT_FALSE(MailSearch(*e).run(QStringLiteral("blue"), true));
    // A refused search leaves the flag set by the running work.
    EXPECT_TRUE(e->MailboxBusy);
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral("error: Mailbox is busy checking messages."
                                                      "\nWait for current operation to end.")});
}

TEST_F(Search, CancelledSearchStopsAndSaysSo) {
    WorkControl control;
    // With cancellation already set, run still returns an outcome, marked cancelled and with
    // nothing found.
    control.cancelled = true; // as Esc would, before the first message is read
    const std::optional<SearchOutcome> out =
        MailSearch(*e).run(QStringLiteral("blue"), true, &control);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->cancelled);
    EXPECT_TRUE(out->found.isEmpty());
    EXPECT_FALSE(e->MailboxBusy);

    // Progress arrives on this thread and ends at 100.
    WorkControl watched;
    QList<int> seen;
    // The callback runs on the test's thread, so it can append to `seen` without locking.
    watched.progress = [&seen](int percent) { seen << percent; };
    const std::optional<SearchOutcome> whole =
        MailSearch(*e).run(QStringLiteral("blue"), true, &watched);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->cancelled);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 100);
}

TEST_F(Search, EntryBeyondTheEndOfTheFileIsSkipped) {
    TMailMessageItem broken;
    broken.F0 = keys::Inbox;
    // An offset of 1 << 30 lies far past the file's end. This seventh entry (index 6, Inbox) is
    // skipped, and the rest still match.
    broken.F15 = 1 << 30;
    broken.F10 = 100;
    e->mailbox.addMessage(broken);
    EXPECT_EQ(found(QStringLiteral("blue"), false), (QList<qsizetype>{0, 1}));
}

} // namespace
