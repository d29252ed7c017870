#pragma once

// A real profile folder with an engine over it, the address book seeded
// on disk and loaded as the program loads it, and what the files hold read
// back.

#include "contacts/ContactBook.h"
#include "core/Engine.h"
#include "store/AddressBook.h"
#include "store/Permissions.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <memory>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qm {
inline void PrintTo(const BookRow& r, std::ostream* os) {
    *os << (r.kind == EntryKind::Group ? "group " : "contact ") << r.position << ' '
        << r.name.toStdString() << " <" << r.address.toStdString() << '>';
}
} // namespace qm

namespace qm::test {

inline TAddress contact(const QString& name, const QString& email, const QString& other = {}) {
    TAddress c;
    c.E4 = name;
    c.E6 = email;
    c.E7 = other;
    return c;
}

inline TGroupItem group(const QString& name, const QStringList& members) {
    TGroupItem g;
    g.GroupName = name;
    g.Items = members;
    return g;
}

struct BookFixture {
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> e;
    std::unique_ptr<ContactBook> book;
    int changes = 0; // how often the book told its views

    BookFixture(const QList<TAddress>& contacts = {}, const QList<TGroupItem>& groups = {}) {
        e = std::make_unique<Engine>(profileFoldersIn(dir.path()), prompts);
        if (!contacts.isEmpty() || !groups.isEmpty()) {
            TtwAddrList seeded;
            for (const TAddress& c : contacts) {
                seeded.Addresses.append(c);
            }
            for (const TGroupItem& g : groups) {
                seeded.Group.append(g);
            }
            SaveContacts(seeded, e->contactsPath());
        }
        e->LoadContacts();
        book = std::make_unique<ContactBook>(*e);
        QObject::connect(book.get(), &ContactBook::changed, [this] { ++changes; });
    }

    // The address book and the permission list as the files hold them.
    TtwAddrList saved() const {
        TtwAddrList b;
        LoadContacts(b, e->contactsPath());
        return b;
    }
    QStringList acceptedAddresses() const {
        TtwPermission p;
        LoadPermissions(p, e->permissionsPath());
        QStringList addresses;
        for (const TPermItem& item : p.Items) {
            if (item.T1 == ptAddress) {
                addresses << item.D1;
            }
        }
        return addresses;
    }
    QStringList savedNames() const {
        QStringList names;
        const TtwAddrList b = saved();
        for (const TAddress& c : b.Addresses) {
            names << c.E4;
        }
        for (const TGroupItem& g : b.Group) {
            names << QStringLiteral("group ") + g.GroupName;
        }
        return names;
    }
};

} // namespace qm::test
