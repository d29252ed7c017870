/*
 * Describes to the object stream how contacts, groups and the address book are stored, and wraps
 * loading and saving the book. Each staticStreamClass builds its description once, on first call,
 * as a function-local static. LoadContacts empties the book, reads the file, turns any read error
 * into one that names DamagedContactsPath, and drops nameless groups. SaveDamagedContacts later
 * uses that same path to keep the unreadable file before writing the book.
 */
#include "AddressBook.h"

#include <QStringList>

#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace qm {

using namespace stream;

const ClassInfo& TAddress::staticStreamClass() {
    using T = TAddress;
    // Each entry ties a member to the name the stream uses for it. The names equal the member
    // names, C1..C4 then E1..E40.
    static const ClassInfo c(
        "TAddress",
        {
            property<&T::C1>("C1"),   property<&T::C2>("C2"),   property<&T::C3>("C3"),
            property<&T::C4>("C4"),   property<&T::E1>("E1"),   property<&T::E2>("E2"),
            property<&T::E3>("E3"),   property<&T::E4>("E4"),   property<&T::E5>("E5"),
            property<&T::E6>("E6"),   property<&T::E7>("E7"),   property<&T::E8>("E8"),
            property<&T::E9>("E9"),   property<&T::E10>("E10"), property<&T::E11>("E11"),
            property<&T::E12>("E12"), property<&T::E13>("E13"), property<&T::E14>("E14"),
            property<&T::E15>("E15"), property<&T::E16>("E16"), property<&T::E17>("E17"),
            property<&T::E18>("E18"), property<&T::E19>("E19"), property<&T::E20>("E20"),
            property<&T::E21>("E21"), property<&T::E22>("E22"), property<&T::E23>("E23"),
            property<&T::E24>("E24"), property<&T::E25>("E25"), property<&T::E26>("E26"),
            property<&T::E27>("E27"), property<&T::E28>("E28"), property<&T::E29>("E29"),
            property<&T::E30>("E30"), property<&T::E31>("E31"), property<&T::E32>("E32"),
            property<&T::E33>("E33"), property<&T::E34>("E34"), property<&T::E35>("E35"),
            property<&T::E36>("E36"), property<&T::E37>("E37"), property<&T::E38>("E38"),
            property<&T::E39>("E39"), property<&T::E40>("E40"),
        });
    return c;
}

const ClassInfo& TGroupItem::staticStreamClass() {
    using T = TGroupItem;
    static const ClassInfo c("TGroupItem", {
                                               property<&T::GroupName>("GroupName"),
                                               property<&T::Items>("Items"),
                                           });
    return c;
}

TtwAddrList::TtwAddrList() {
    Name = QStringLiteral("twAddrList");
    Left = 392;
    Top = 128;
}

const ClassInfo& TtwAddrList::staticStreamClass() {
    using T = TtwAddrList;
    static const ClassInfo c(
        "TtwAddrList",
        [] {
            // componentProperties() gives the properties the book shares with other components;
            // the book's two collections are added after them.
            std::vector<PropertyInfo> v = componentProperties();
            v.push_back(property<&T::Addresses>("Addresses"));
            v.push_back(property<&T::Group>("Group"));
            return v;
        }(),
        true);
    return c;
}

QString ContactDisplayName(const TAddress& contact) {
    if (!contact.E4.isEmpty()) {
        return contact.E4;
    }
    // Joining then trimming drops the space when one name is missing: "Ann" and "" give "Ann". Two
    // empty names give "", so the e-mail address is used instead.
    const QString names = QStringList{contact.E2, contact.E3}.join(QLatin1Char(' ')).trimmed();
    return names.isEmpty() ? contact.E6 : names;
}

void LoadContacts(TtwAddrList& book, const QString& path) {
    // The reader keeps the items in memory when a collection is stored
    // empty; emptying first makes the file the whole truth.
    book.Addresses.clear();
    book.Group.clear();
    try {
        LoadFromFile(book, path);
    } catch (const Error& e) {
        // LoadFromFile may have filled part of a collection before failing; clearing again keeps
        // the book from holding that part.
        book.Addresses.clear();
        book.Group.clear();
        throw Error(QStringLiteral("%1\n\nThe address book \"%2\" could not be read. It stays "
                                   "empty and the file is left as it is; when you next change "
                                   "the address book, the file is kept as \"%3\".")
                        .arg(e.message(), QDir::toNativeSeparators(path),
                             QDir::toNativeSeparators(DamagedContactsPath(path))));
    }
    // A group without a name could be neither shown nor picked.
    std::erase_if(book.Group.items(), [](const TGroupItem& g) { return g.GroupName.isEmpty(); });
}

void SaveContacts(const TtwAddrList& book, const QString& path) {
    SaveToFile(book, path);
}

QString DamagedContactsPath(const QString& path) {
    QString candidate = path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(candidate); ++n) {
        // The number follows ".damaged" directly: with "contacts.dat.damaged" taken, the next name
        // tried is "contacts.dat.damaged2", then "contacts.dat.damaged3".
        candidate = path + QStringLiteral(".damaged%1").arg(n);
    }
    return candidate;
}

void SaveDamagedContacts(const TtwAddrList& book, const QString& path) {
    // With no file at `path` there is nothing to keep, and the book is simply written.
    if (QFileInfo::exists(path)) {
        const QString kept = DamagedContactsPath(path);
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) !=
            0) {
            // errno is read at once, before building the message can change it.
            const int err = errno;
            throw Error(QStringLiteral("Cannot write file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(kept), systemErrorText(err)));
        }
    }
    SaveToFile(book, path);
}

} // namespace qm
