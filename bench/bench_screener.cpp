// The Screener over a junk folder of 10,000 held messages from 3,000
// senders, in a mailbox of 100,000: grouping them by sender, opening the
// window on them, and accepting one sender with 100 held messages (and
// undoing it), each with the lists and the index saved as the user's
// command saves them. Five rounds; median and worst.
//
// Usage: bench_screener [folder]

#include "BenchSupport.h"

#include "core/Engine.h"
#include "mailbox/Screener.h"
#include "platform/DateTime.h"
#include "store/MailFile.h"
#include "ui/HtmlPreview.h"
#include "ui/TfmInput.h"
#include "ui/TfmScreener.h"
#include "ui/WidgetPrompts.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

using namespace qm;
using namespace qm::bench;

namespace {

// 10,000 held plus 90,000 other records make up the mailbox of 100,000.
constexpr int kSenders = 3000;
constexpr int kHeld = 10000;
constexpr int kOthers = 90000;

// The host number is s % 211, so each sender gets its own address while hosts repeat: sender 5
// gets host5, sender 300 gets host89.
QString senderAddress(int s) {
    return QStringLiteral("sender%1@host%2.example").arg(s).arg(s % 211);
}

void fill(Engine& e) {
    const double now = nowValue();
    MailFileWriter file(e.mailFilePath());
    file.open();
    // Sender 0 has 100 held messages; the rest share the others.
    for (int i = 0; i < kHeld; ++i) {
        // The first 100 messages go to sender 0; later ones cycle through senders 1 to 2999, so i
        // = 100 gives sender 1, i = 3098 sender 2999 and i = 3099 sender 1 again, about three
        // messages each.
        const int s = i < 100 ? 0 : 1 + (i - 100) % (kSenders - 1);
        // The 150 senders with s % 20 == 1 get a List-Id header here and no permission entry
        // below.
        const bool automatic = s % 20 == 1;
        QList<QByteArray> lines{"From: Sender " + QByteArray::number(s) + " <" +
                                    senderAddress(s).toLatin1() + ">",
                                "To: me@home.example",
                                "Subject: An offer you will like, number " + QByteArray::number(i),
                                "Date: Mon, 07 Dec 2026 10:00:00 +0000"};
        if (automatic) {
            lines << "List-Id: <offers.host.example>";
        }
        lines << "" << QByteArray(300, 'x');
        const EntryLocation at = file.append(QStringLiteral("x@y.example"), lines);
        TMailMessageItem r;
        r.F0 = keys::Junk;
        r.F2 = QStringLiteral("UID-held-%1").arg(i);
        r.F6 = QStringLiteral("Home");
        r.F7 = QStringLiteral("Sender %1 <%2>").arg(s).arg(senderAddress(s));
        r.F9 = QStringLiteral("An offer you will like, number %1").arg(i);
        // Values step back by i % 4 whole units and a further 1e-5 per index, so no two held
        // records get the same value.
        r.F12 = now - (i % 4) - i * 1e-5;
        r.F11 = r.F12;
        r.F15 = at.offset;
        r.F10 = at.length;
        e.mailbox.addMessage(r);
    }
    file.flush();
    file.close();
    for (int i = 0; i < kOthers; ++i) {
        // Each other record starts as a copy of the first held record, keeping its file location
        // and remaining fields, with only folder, id and sender replaced; no mail file entry is
        // written for them.
        TMailMessageItem r = e.mailbox.MailItems[0];
        r.F0 = keys::Inbox;
        r.F2 = QStringLiteral("UID-inbox-%1").arg(i);
        r.F7 = QStringLiteral("Friend %1 <friend%1@mail.example>").arg(i % 500);
        e.mailbox.addMessage(r);
    }
    // Most senders wait for their notice's answer; some are blocked; the
    // automatic ones have no entry (their header tells why).
    for (int s = 0; s < kSenders; ++s) {
        // Of the 2,850 entries, s % 50 == 7 makes 60 blacklisted (7, 57, up to 2957), none of
        // which is also skipped as automatic; the other 2,790, sender 0 among them, are pending.
        if (s % 20 == 1) {
            continue;
        }
        TPermItem& item = e.permissions.Items.append();
        item.T1 = s % 50 == 7 ? ptBlacklist : ptPending;
        item.D1 = senderAddress(s);
        item.B1 = true;
        item.N1 = now - 1;
    }
    // Index and permissions are saved once here, so the timed rounds start from files on disk.
    e.SaveIndex();
    e.SavePermissions();
}

// Collects one time per round; print sorts them, takes values[size / 2], the middle of five, as
// the median and the largest as the worst.
struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    void print(const char* what) {
        std::sort(values.begin(), values.end());
        std::printf("%-52s median %7.3f s   worst %7.3f s\n", what, values[values.size() / 2],
                    values.back());
    }
};

} // namespace

int main(int argc, char** argv) {
    keepOffTheSessionBus();
    HtmlPreview::registerSchemes();
    QApplication app(argc, argv);
    const auto dir = scratchFolder("bench_screener", folderArgument(argc, argv, 1));
    Folders folders;
    folders.program = folders.data = dir->path() + QLatin1Char('/');
    folders.profile = QStringLiteral("profile/default/");
    // The profile folder is created before the engine is constructed and loads the profile.
    QDir().mkpath(folders.profileDir());
    TfmInput input;
    WidgetPrompts prompts(input);
    Engine e(folders, prompts);
    e.loadProfile();
    makeUnattended(e.profile);
    e.LoadMailbox();
    // The account name Home is the same account text fill gives every record.
    e.profile.Accounts.append().Account = QStringLiteral("Home");
    fill(e);
    std::printf("%d held messages from %d senders, %d records in all\n", kHeld, kSenders,
                int(e.mailbox.MailItems.size()));

    Figures grouping, opening, accept, undo;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const QList<HeldSender> senders = HeldSenders(e);
        grouping.add(seconds(t));
        // Every sender with a held message must come back as a group, blocked and automatic ones
        // included; otherwise the run stops with status 1.
        if (senders.size() != kSenders) {
            std::fprintf(stderr, "grouped %d senders, not %d\n", int(senders.size()), kSenders);
            return 1;
        }

        t.restart();
        {
            // The window is built and destroyed within each round; its time runs until the window
            // is exposed and pending events have been processed.
            TfmScreener window(e);
            window.show();
            window.list()->setFocus();
            if (!QTest::qWaitForWindowExposed(&window)) {
                std::fprintf(stderr, "the window did not show\n");
                return 1;
            }
            QApplication::processEvents();
            opening.add(seconds(t));
        }

        t.restart();
        // Accepting sender 0 must yield exactly 100 moves; the undo is timed next, and the
        // following round again expects 100 moves from sender 0.
        const ScreenerChange change = ScreenerAccept(e, {senderAddress(0)});
        accept.add(seconds(t));
        if (change.moves.size() != 100) {
            std::fprintf(stderr, "accepted %d messages, not 100\n", int(change.moves.size()));
            return 1;
        }
        t.restart();
        UndoScreenerChange(e, change);
        undo.add(seconds(t));
    }
    grouping.print("grouping 10,000 held messages by sender");
    opening.print("opening the Screener window (shown, first row previewed)");
    accept.print("Accept of one sender with 100 held messages (saved)");
    undo.print("its undo (saved)");
    // The peak is never reset in this program, so this is the high-water mark of the whole run,
    // filling included.
    std::printf("peak memory %.0f MB\n", statusKb("VmHWM:") / 1024.0);
    return 0;
}
