#pragma once

// The address book: the contacts and contact groups of a profile, kept in
// "contacts.dat" of the profile folder. Contacts and groups are addressed by
// their position in their collection; the store itself accepts anything
// (empty fields, duplicates), the editors keep it tidy.

#include "ObjectStream.h"

#include <QStringList>

namespace qm {

inline constexpr char kContactsFileName[] = "contacts.dat";

// One contact: 44 texts, all empty when new. Only the non-empty ones are
// written, so a contact takes as much room as it has fields.
class TAddress : public stream::Streamable {
public:
    // Captions of custom fields 1..4 (their values are E28..E31).
    QString C1, C2, C3, C4;
    QString E1;                 // title
    QString E2;                 // first name
    QString E3;                 // last name
    QString E4;                 // display name: the contact's name everywhere
    QString E5;                 // nickname
    QString E6;                 // e-mail address
    QString E7;                 // other e-mail address
    QString E8;                 // web site
    QString E9;                 // work phone
    QString E10;                // home phone
    QString E11;                // fax
    QString E12;                // mobile phone
    QString E13;                // home address, line 1
    QString E14;                // home address, line 2
    QString E15;                // home city
    QString E16;                // home state or province
    QString E17;                // home zip or postal code
    QString E18;                // home country
    QString E19;                // work title
    QString E20;                // company
    QString E21;                // department
    QString E22;                // work address, line 1
    QString E23;                // work address, line 2
    QString E24;                // work city
    QString E25;                // work state or province
    QString E26;                // work zip or postal code
    QString E27;                // work country
    QString E28, E29, E30, E31; // values of custom fields 1..4
    QString E32;                // notes, lines joined by CR LF
    // Shown by no editor; kept, copied and stored like the others.
    QString E33, E34, E35, E36, E37, E38, E39, E40;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TAddress&) const = default;
};

// One contact group: its name (used like a contact's display name) and its
// members, one e-mail address each, in the order typed.
class TGroupItem : public stream::Streamable {
public:
    QString GroupName;
    QStringList Items; // written as "Items.Strings"

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TGroupItem&) const = default;
};

class TtwAddrList : public stream::Component {
public:
    TtwAddrList();

    stream::Collection<TAddress> Addresses; // in the order they were added
    stream::Collection<TGroupItem> Group;   // in the order they were added

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
};

// Replaces the book's contacts and groups with those of the file at `path`:
// both collections are emptied first, so a missing file (or one stored with
// an empty collection) leaves them empty. Groups without a name are then
// dropped from memory; the file keeps them until the next save.
//
// A file that cannot be read (a property the classes do not know, any of
// the reader's errors) leaves the book empty, never holding the part read
// before the failure, so that saving it could not put a part of the book in
// place of the whole. The error carries the reader's message and says that
// the file is left as it is (see SaveDamagedContacts).
// The name a contact is shown and exported under: its display name (E4),
// else its first and last names (E2, E3), else its e-mail address (E6).
QString ContactDisplayName(const TAddress& contact);

void LoadContacts(TtwAddrList& book, const QString& path);

// Rewrites the file at `path` from the book (atomically).
void SaveContacts(const TtwAddrList& book, const QString& path);

// Saves the book after a load of `path` failed: the damaged file is first
// renamed to DamagedContactsPath(path), so that nothing of it is lost, then
// the book is written. Raises "Cannot write file "%s". %s" when the damaged
// file cannot be set aside; nothing is written then.
void SaveDamagedContacts(const TtwAddrList& book, const QString& path);

// Where a damaged address book is kept: "<path>.damaged", or with a number
// after it when that name is taken.
QString DamagedContactsPath(const QString& path);

} // namespace qm
