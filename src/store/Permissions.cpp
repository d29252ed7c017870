/*
 * Streams and edits the permission list. TPermItem and TtwPermission each build the table of
 * properties the object stream uses. LoadPermissions and SavePermissions move a whole
 * TtwPermission to and from a file, while the add functions change Items in memory only. Added
 * texts are trimmed and lower-cased, and a duplicate of the same kind is refused; the two matchers
 * compare an entry with an address without regard to case.
 */
#include "Permissions.h"

#include "platform/DateTime.h"

#include <QRandomGenerator>

namespace qm {

using namespace stream;

namespace {
// Names for T1's values, listed in the same order as TtwPermType.
const QList<QByteArray> kPermTypes = {"ptAddress", "ptDomain", "ptKeyword", "ptBlacklist",
                                      "ptPending"};

// Removes leading and trailing blanks and control characters.
QString trimControls(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    // Anything at or below U+0020 counts, which is the space and every C0 control: "  Bob\t" gives
    // "Bob", and a text of blanks alone gives an empty string.
    while (b < e && s[b].unicode() <= 0x20) {
        ++b;
    }
    while (e > b && s[e - 1].unicode() <= 0x20) {
        --e;
    }
    return s.mid(b, e - b);
}
} // namespace

const ClassInfo& TPermItem::staticStreamClass() {
    using T = TPermItem;
    // Built once, on the first call, as a function-local static.
    static const ClassInfo c("TPermItem", {
                                              property<&T::D1>("D1"),
                                              enumProperty<&T::T1>("T1", kPermTypes),
                                              dateTimeProperty<&T::N1>("N1"),
                                              property<&T::B1>("B1"),
                                              property<&T::A1>("A1"),
                                              property<&T::S1>("S1"),
                                          });
    return c;
}

TtwPermission::TtwPermission() {
    Name = QStringLiteral("twPermission");
    Left = 424;
    Top = 128;
}

const ClassInfo& TtwPermission::staticStreamClass() {
    using T = TtwPermission;
    static const ClassInfo c(
        "TtwPermission",
        [] {
            std::vector<PropertyInfo> v = componentProperties();
            v.push_back(property<&T::Items>("Items"));
            v.push_back(property<&T::Notice>("Notice"));
            v.push_back(property<&T::Code>("Code"));
            v.push_back(property<&T::Password>("Password"));
            return v;
        }(),
        true);
    return c;
}

void LoadPermissions(TtwPermission& permissions, const QString& path) {
    // Clearing first leaves Items holding only what the file holds, or nothing when there is no
    // file.
    permissions.Items.clear();
    LoadFromFile(permissions, path);
}

QString MakeVerificationCode() {
    quint64 bits = QRandomGenerator::system()->generate64();
    // Field width 16 with '0' padding keeps the length fixed: bits 0xAB give "00000000000000AB".
    return QStringLiteral("%1").arg(bits, 16, 16, QLatin1Char('0')).toUpper();
}

void SavePermissions(TtwPermission& permissions, const QString& path) {
    // An existing code is kept, so the code changes only when it was empty.
    if (permissions.Code.isEmpty()) {
        permissions.Code = MakeVerificationCode();
    }
    SaveToFile(permissions, path);
}

bool AddPermission(TtwPermission& permissions, TtwPermType kind, const QString& value) {
    // A text of blanks alone would be an empty entry that stands for nothing.
    const QString v = trimControls(value).toLower();
    if (v.isEmpty()) {
        return false;
    }
    // Only an entry of the same kind counts as a duplicate, so one text may be both an accepted
    // address and a blacklisted one.
    for (const TPermItem& item : permissions.Items) {
        if (item.T1 == kind && item.D1 == v) {
            return false;
        }
    }
    TPermItem& added = permissions.Items.append();
    added.D1 = v;
    added.T1 = kind;
    added.N1 = nowValue();
    return true;
}

bool AddRecipientPermission(TtwPermission& permissions, const QString& address) {
    const QString v = trimControls(address).toLower();
    // No empty check here: a blank address falls through to AddPermission, which refuses it.
    for (const TPermItem& item : permissions.Items) {
        if (item.T1 == ptDomain && DomainEntryMatches(item.D1, v)) {
            return false;
        }
    }
    return AddPermission(permissions, ptAddress, v);
}

bool AddressEntryMatches(const QString& entry, const QString& address) {
    const QString e = trimControls(entry);
    const QString a = trimControls(address);
    if (e.isEmpty() || a.isEmpty()) {
        return false;
    }
    if (e.startsWith(QLatin1Char('@'))) {
        return e.size() > 1 && a.endsWith(e, Qt::CaseInsensitive);
    }
    return a.compare(e, Qt::CaseInsensitive) == 0;
}

bool DomainEntryMatches(const QString& entry, const QString& address) {
    const QString trimmedEntry = trimControls(entry);
    QStringView e(trimmedEntry);
    // Strips every leading "@" and ".", so "@.example.org" becomes "example.org".
    while (!e.isEmpty() && (e.front() == QLatin1Char('@') || e.front() == QLatin1Char('.'))) {
        e = e.mid(1);
    }
    if (e.isEmpty()) {
        return false;
    }
    const QString a = trimControls(address);
    // Without an "@", lastIndexOf gives -1 and the whole address is taken as the domain.
    const QStringView domain = QStringView(a).mid(a.lastIndexOf(QLatin1Char('@')) + 1);
    if (domain.size() == e.size()) {
        return domain.compare(e, Qt::CaseInsensitive) == 0;
    }
    // For entry "example.org" (11) and domain "mail.example.org" (16), index 16 - 11 - 1 = 4 is
    // the dot; for "badexample.org" index 2 is "d", so there is no match.
    return domain.size() > e.size() && domain.endsWith(e, Qt::CaseInsensitive) &&
           domain[domain.size() - e.size() - 1] == QLatin1Char('.');
}

} // namespace qm
