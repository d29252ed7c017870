// Completion of recipients over an address book of 10,000 contacts: the
// time from a key typed in a recipient field to the list of offers shown
// (offscreen), median and worst; the first key after a change of the book
// builds the completion data anew and is counted apart. Also the contacts
// pane filled from the whole book.
//
//   bench_contacts [contacts]

#include "contacts/AddressCompletion.h"
#include "contacts/ContactBook.h"
#include "core/Engine.h"
#include "store/AddressBook.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "ui/AddressCompleter.h"
#include "ui/BookTree.h"
#include "ui/ContactsPane.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace qm;

namespace {

// 26 first names and 18 last names, so names repeat across many contacts, as in a real book.
const char* const kFirst[] = {"Ann",   "Bob",    "Carla", "David", "Eve",    "Frank", "Grace",
                              "Hanna", "Ivan",   "Julia", "Karl",  "Lena",   "Mario", "Nina",
                              "Oscar", "Paula",  "Quinn", "Rosa",  "Stefan", "Tina",  "Uwe",
                              "Vera",  "Walter", "Xenia", "Yusuf", "Zoe"};
const char* const kLast[] = {"Smith",  "Miller", "Schmidt", "Rossi",  "Dubois", "Novak",
                             "Kowalski", "Jensen", "Garcia", "Silva", "Tanaka", "Nguyen",
                             "Okafor", "Larsen", "Weber",  "Moreau", "Costa",  "Horvat"};

double ms(qint64 ns) {
    return ns / 1e6;
}

struct Figures {
    double median = 0, worst = 0;
    size_t count = 0;
};

// Sorts a copy. The median is the upper middle and the worst is the largest value. An empty list
// leaves both at 0 with a count of 0.
Figures figures(std::vector<qint64> samples) {
    std::sort(samples.begin(), samples.end());
    Figures f;
    f.count = samples.size();
    if (!samples.empty()) {
        f.median = ms(samples[samples.size() / 2]);
        f.worst = ms(samples.back());
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is the default, but a platform set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 10000;

    QTemporaryDir dir;
    test::ScriptedPrompts prompts; // nothing is asked
    Engine engine(test::profileFoldersIn(dir.path()), prompts);

    // A fixed seed builds the same book and types the same keys on every run.
    QRandomGenerator random(20260101);
    {
        TtwAddrList book;
        for (int i = 0; i < contacts; ++i) {
            const QString first = QString::fromLatin1(kFirst[random.bounded(int(std::size(kFirst)))]);
            const QString last = QString::fromLatin1(kLast[random.bounded(int(std::size(kLast)))]);
            TAddress& c = book.Addresses.append();
            c.E2 = first;
            c.E3 = last;
            // E4 ends in the contact's number, so it is unique even where first and last names
            // repeat.
            c.E4 = QStringLiteral("%1 %2 %3").arg(first, last).arg(i);
            // E6 is unique per contact and spread over 50 domains: contact 7 gets example7.org,
            // contact 57 also.
            c.E6 = QStringLiteral("%1.%2%3@example%4.org")
                       .arg(first.toLower(), last.toLower())
                       .arg(i)
                       .arg(i % 50);
            // One contact in five has a second address in E7.
            if (i % 5 == 0) {
                c.E7 = QStringLiteral("%1%2@work.example").arg(first.toLower()).arg(i);
            }
        }
        // contacts / 50 groups, 200 for the default book. Each holds 8 E6 values drawn at random,
        // which may repeat. kLast[g % 18] cycles through all 18 last names.
        for (int g = 0; g < contacts / 50; ++g) {
            TGroupItem& group = book.Group.append();
            group.GroupName = QStringLiteral("%1 team %2").arg(QString::fromLatin1(kLast[g % 18])).arg(g);
            for (int m = 0; m < 8; ++m) {
                group.Items << book.Addresses[random.bounded(contacts)].E6;
            }
        }
        // Saved and then loaded by the engine, so the completion works on the book as read from
        // disk.
        SaveContacts(book, engine.contactsPath());
    }
    engine.LoadContacts();
    ContactBook book(engine);

    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* completer = new AddressCompleter(book, field);
    (new QVBoxLayout(&window))->addWidget(field);
    window.resize(600, 60);
    window.show();
    window.activateWindow();
    // The keys go to the focus window, so without an active window nothing would be typed.
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    field->setFocus();

    std::vector<qint64> keys;
    std::vector<qint64> firstAfterChange;
    int shown = 0;
    QElapsedTimer t;
    const int rounds = 300;
    for (int round = 0; round < rounds; ++round) {
        // Every 30th round marks the book changed: 10 of the 300 rounds, and each one's first key
        // is counted apart.
        if (round % 30 == 0) {
            book.bookReplaced(); // the next key builds the completion data anew
        }
        // Odd rounds type after a recipient already in the field, so completion works on the
        // second address.
        field->setText(round % 2 ? QStringLiteral("someone@example.org, ") : QString());
        field->end(false);
        const TAddress& target = engine.contacts.Addresses[random.bounded(contacts)];
        // Names for some, addresses and later words for others.
        const QString source = round % 3 == 0 ? target.E6 : round % 3 == 1 ? target.E4 : target.E3;
        // One to four keys, but never more than the source has characters.
        const int length = 1 + random.bounded(4);
        for (int k = 0; k < length && k < source.size(); ++k) {
            const bool rebuilds = k == 0 && round % 30 == 0;
            t.start();
            QTest::keyClick(QGuiApplication::focusWindow(), source[k].toLatin1());
            QCoreApplication::processEvents();
            const qint64 ns = t.nsecsElapsed();
            // Counts the keys after which the list of offers was visible.
            shown += completer->popup()->isVisible() ? 1 : 0;
            (rebuilds ? firstAfterChange : keys).push_back(ns);
        }
        // Hidden between rounds so the next round's first key does not start with the list already
        // showing.
        completer->popup()->hide();
    }

    const Figures k = figures(keys);
    const Figures f = figures(firstAfterChange);
    std::printf("address book: %d contacts, %lld groups, %lld completion entries\n", contacts,
                static_cast<long long>(engine.contacts.Group.size()),
                static_cast<long long>(book.completion().size()));
    std::printf("key to offers shown:            median %.2f ms, worst %.2f ms (%zu keys, list "
                "shown after %d)\n",
                k.median, k.worst, k.count, shown);
    std::printf("first key after a book change: median %.2f ms, worst %.2f ms (%zu keys)\n",
                f.median, f.worst, f.count);

    // The contacts pane filled from the whole book, as after every change.
    ContactsPane pane(book);
    pane.resize(240, 600);
    pane.show();
    std::vector<qint64> fills;
    for (int i = 0; i < 10; ++i) {
        t.start();
        // Ten refills of the whole book. Events are processed in each so the time includes the
        // pane's update.
        pane.reload();
        QCoreApplication::processEvents();
        fills.push_back(t.nsecsElapsed());
    }
    const Figures p = figures(fills);
    std::printf("contacts pane refilled:         median %.2f ms, worst %.2f ms (%lld rows)\n",
                p.median, p.worst, static_cast<long long>(pane.grid()->topLevelItemCount()));
    return 0;
}
