#pragma once

// The people the user already knows: everyone he has written to (the To, CC
// and BCC of his Sent folder, imported sent mail included) and everyone in
// his address book. Accepting them at once keeps a new user's real mail
// out of Junk on the first day. Only real addresses, never a domain.

#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class Engine;

struct KnownPerson {
    QString address;        // lower case
    QString name;           // the name last seen with it, may be empty
    int written = 0;        // messages in the Sent folder that went to it
    double lastWritten = 0; // date-time value of the newest of them; 0 none
    bool inBook = false;
};

// Everyone known and not yet accepted (nor blacklisted, nor one of the
// user's own addresses): the most written to first, then by address.
// Messages that cannot be read are passed over.
QList<KnownPerson> KnownPeople(Engine& engine);

// Puts `addresses` on the accepted list and saves it once; the number added.
int AcceptKnownPeople(Engine& engine, const QStringList& addresses);

} // namespace qm
