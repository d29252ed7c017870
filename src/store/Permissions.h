#pragma once

// The permission list: accepted addresses, domains and keywords, blacklisted
// senders and senders waiting for verification, with the notice text and the
// profile's verification code. Kept in "permissions.dat".

#include "ObjectStream.h"

namespace qm {

inline constexpr char kPermissionsFileName[] = "permissions.dat";

enum TtwPermType : qint32 { ptAddress, ptDomain, ptKeyword, ptBlacklist, ptPending };

class TPermItem : public stream::Streamable {
public:
    QString D1;                 // address, domain, keyword or pending address
    TtwPermType T1 = ptAddress; // kind
    double N1 = 0;              // created
    bool B1 = false;            // pending: the notice has been sent
    qint32 A1 = 0;              // pending: account position of the held message
    QString S1;                 // pending: subject of the held message until notified

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TPermItem&) const = default;
};

class TtwPermission : public stream::Component {
public:
    TtwPermission();

    stream::Collection<TPermItem> Items;
    QStringList Notice;
    QString Code;
    QString Password;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
};

// Empties the list, then reads the file when it exists; properties the file
// lacks keep their values (the notice set from the language texts, an empty
// code).
void LoadPermissions(TtwPermission& permissions, const QString& path);

// Makes the verification code when there is none, then writes the file. A
// failed write leaves the list in memory as it was.
void SavePermissions(TtwPermission& permissions, const QString& path);

// A new verification code: 16 upper-case hexadecimal digits from the
// system's cryptographic random source.
QString MakeVerificationCode();

// Adds an entry of `kind` with `value` trimmed (blanks and control
// characters) and in lower case, unless nothing is left after trimming or an entry of the
// same kind has that text already. True when added. Does not save.
bool AddPermission(TtwPermission& permissions, TtwPermType kind, const QString& value);

// Adds an outgoing recipient as an accepted address, unless an accepted
// domain covers it (DomainEntryMatches). True when added. Does not save.
bool AddRecipientPermission(TtwPermission& permissions, const QString& address);

// Whether an address entry stands for `address` (a bare address): the two
// are the same address, letters compared without regard to case; an entry
// that starts with "@" stands for every address that ends with it. A blank
// entry stands for nothing. Whole addresses only, so that nobody can pick
// an address that merely contains an accepted one.
bool AddressEntryMatches(const QString& entry, const QString& address);

// Whether a domain entry covers `address` (a bare address, or a domain
// alone): its domain is the entry's domain or a sub-domain of it, at a dot
// ("example.org" covers "mail.example.org", not "badexample.org"). A
// leading "@" or "." of the entry is not part of the domain. A blank entry
// covers nothing.
bool DomainEntryMatches(const QString& entry, const QString& address);

} // namespace qm
