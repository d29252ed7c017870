/*
 * Builds the list of people the user has written to or keeps as contacts, keyed by lower-cased
 * address, and accepts the ones chosen. KnownPeople reads each Sent record's stored text straight
 * from the mail file and merges contacts into the same map. It then drops addresses already
 * accepted, owned or blacklisted, and sorts the rest. AcceptKnownPeople accepts through the engine
 * and saves once.
 */
#include "KnownPeople.h"

#include "Classifier.h"

#include "core/Engine.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace qm {

QList<KnownPerson> KnownPeople(Engine& engine) {
    QHash<QString, KnownPerson> people;
    // Trims and lower-cases the address, rejects invalid ones, and returns the map's entry,
    // created on first sight. A non-empty name overwrites the earlier one, so the last name seen
    // wins.
    const auto note = [&](const QString& rawAddress, const QString& name) -> KnownPerson* {
        const QString address = rawAddress.trimmed().toLower();
        if (!isValidAddress(address)) {
            return nullptr;
        }
        KnownPerson& p = people[address];
        p.address = address;
        if (!name.trimmed().isEmpty()) {
            p.name = name.trimmed();
        }
        return &p;
    };
    // One open file for all, and only the header read: a Sent folder of
    // years is listed in moments.
    QFile file(engine.mailFilePath());
    const bool readable = file.open(QIODevice::ReadOnly);
    for (const TMailMessageItem& r : engine.mailbox.MailItems) {
        // A record is skipped unless it is in Sent and its offset F15 and length F10 lie wholly
        // inside the file. Writing the test as F10 > size − F15 avoids adding the two. Example: a
        // 1000-byte file with F15 900 and F10 200 gives 200 > 100, so the record is skipped.
        if (r.F0 != keys::Sent || !readable || r.F15 < 0 || r.F10 <= 0 ||
            r.F10 > file.size() - r.F15 || !file.seek(r.F15)) {
            continue;
        }
        QByteArray entry = file.read(r.F10);
        const qsizetype firstLine = entry.indexOf('\n');
        // A short read, or an entry with no line break to strip, is passed over.
        if (entry.size() != r.F10 || firstLine < 0) {
            continue;
        }
        entry.remove(0, firstLine + 1); // the entry's own first line
        const MailMessage message = MailMessage::forFiling(entry);
        // F11 dates the message when set, else F12.
        const double when = r.F11 != 0 ? r.F11 : r.F12;
        QSet<QString> counted; // one message counts once for each person
        for (const QString& field : message.ToList() + message.CCList() + message.BCCList()) {
            for (const Mailbox& m : parseMailboxes(field)) {
                KnownPerson* p = note(m.address, m.name);
                if (p && !counted.contains(p->address)) {
                    counted.insert(p->address);
                    ++p->written;
                    p->lastWritten = std::max(p->lastWritten, when);
                }
            }
        }
    }
    // Each contact offers both addresses under the name E4. A person already found in Sent keeps
    // his count and is also marked inBook.
    for (const TAddress& c : engine.contacts.Addresses) {
        for (const QString& address : {c.E6, c.E7}) {
            if (KnownPerson* p = note(address, c.E4)) {
                p->inBook = true;
            }
        }
    }
    QList<KnownPerson> out;
    for (const KnownPerson& p : std::as_const(people)) {
        if (!IsAcceptedSender(engine, p.address) && !IsOwnAddress(engine, p.address) &&
            !IsBlacklisted(engine, p.address)) {
            out << p;
        }
    }
    // Most written to first, ties broken by ascending address, so contacts never written to come
    // last in address order.
    std::sort(out.begin(), out.end(), [](const KnownPerson& a, const KnownPerson& b) {
        return a.written != b.written ? a.written > b.written : a.address < b.address;
    });
    return out;
}

int AcceptKnownPeople(Engine& engine, const QStringList& addresses) {
    int added = 0;
    for (const QString& address : addresses) {
        // Only addresses the engine reports as newly accepted are counted, and the list is saved
        // once for the whole batch.
        added += engine.AcceptAddress(address, false) ? 1 : 0;
    }
    if (added > 0) {
        engine.SavePermissions();
    }
    return added;
}

} // namespace qm
