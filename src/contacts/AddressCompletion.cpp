/*
 * Builds a list of completion offers from an address book and answers queries against it. The
 * constructor makes one entry for each contact address and one for each group, sorts them once by
 * case-folded name, and fills m_entries and m_keys as parallel vectors, so index i of one belongs
 * with index i of the other. matches() scans the keys in that order and sorts hits into three
 * tiers. recipientAt() finds the comma-separated recipient at the caret, and accept() puts the
 * chosen text in its place.
 */
#include "AddressCompletion.h"

#include "mailkit/AddressList.h"
#include "store/AddressBook.h"

#include <algorithm>
#include <numeric>

namespace qm {

namespace {

// How many members a group's offer shows.
constexpr qsizetype kMembersShown = 3;

// Starts at position 1, so the name's own beginning is left to the plain prefix test in matches().
// A word starts at a letter or digit after a character that is neither. Example: "ann lee" with
// "le" matches at position 4; "annlee" does not.
bool wordStartsWith(QStringView name, QStringView typed) {
    for (qsizetype pos = 1; pos + typed.size() <= name.size(); ++pos) {
        if (!name[pos - 1].isLetterOrNumber() && name[pos].isLetterOrNumber() &&
            name.mid(pos).startsWith(typed)) {
            return true;
        }
    }
    return false;
}

} // namespace

AddressCompletion::AddressCompletion(const TtwAddrList& book) {
    const RecipientNames names(book);

    // Entry and keys travel together so that one sort orders both.
    struct Made {
        CompletionEntry entry;
        Keys keys;
    };
    std::vector<Made> made;
    made.reserve(static_cast<size_t>(book.Addresses.size() + book.Group.size()));
    const auto fold = [](const QString& s) { return s.toCaseFolded(); };

    for (qsizetype i = 0; i < book.Addresses.size(); ++i) {
        const TAddress& c = book.Addresses[i];
        // Name falls back to E6 when E4 is empty; a contact with both empty gives no offer.
        if (c.E4.isEmpty() && c.E6.isEmpty()) {
            continue;
        }
        const QString name = c.E4.isEmpty() ? c.E6 : c.E4;
        Made m;
        m.entry.kind = EntryKind::Contact;
        m.entry.position = i;
        m.entry.shown = c.E4.isEmpty() || c.E6.isEmpty() ? name : formatAddressEntry(c.E4, c.E6);
        m.entry.inserted = names.contact(i, c.E6);
        m.keys.name = fold(name);
        // The leading "\n" lets matches() look for "\n" plus the typed text, which only hits at
        // the start of an address.
        m.keys.addresses = QLatin1Char('\n') + fold(c.E6);
        made.push_back(m);
        // The first push_back copied m, so this second entry keeps the name key and position and
        // swaps in E7. It is made only when E7 differs from E6 other than in case.
        if (!c.E7.isEmpty() && c.E7.compare(c.E6, Qt::CaseInsensitive) != 0) {
            m.entry.shown = m.entry.inserted = formatAddressEntry(c.E4, c.E7);
            m.keys.addresses = QLatin1Char('\n') + fold(c.E7);
            made.push_back(std::move(m));
        }
    }
    for (qsizetype i = 0; i < book.Group.size(); ++i) {
        const TGroupItem& g = book.Group[i];
        Made m;
        m.entry.kind = EntryKind::Group;
        m.entry.position = i;
        // Example: five members give "Team (a, b, c, …)". Groups have no address key, so only the
        // name tiers can find them.
        QStringList members = g.Items.mid(0, kMembersShown);
        if (g.Items.size() > kMembersShown) {
            members << QStringLiteral("…");
        }
        m.entry.shown = g.GroupName + QStringLiteral(" (") + members.join(QStringLiteral(", ")) +
                        QLatin1Char(')');
        m.entry.inserted = names.group(i);
        m.keys.name = fold(g.GroupName);
        made.push_back(std::move(m));
    }

    std::vector<size_t> order(made.size());
    // Stable, so entries with equal folded names keep their build order: contacts before groups,
    // and a contact's E6 entry before its E7 entry.
    std::iota(order.begin(), order.end(), size_t{0});
    // By name without regard to case: the folded names compare as they are.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return made[a].keys.name < made[b].keys.name; });
    m_entries.reserve(made.size());
    m_keys.reserve(made.size());
    for (const size_t i : order) {
        m_entries.push_back(std::move(made[i].entry));
        m_keys.push_back(std::move(made[i].keys));
    }
}

QList<qsizetype> AddressCompletion::matches(const QString& typed, qsizetype limit) const {
    const QString t = typed.trimmed().toCaseFolded();
    if (t.isEmpty() || limit <= 0) {
        return {};
    }
    const QString atAddress = QLatin1Char('\n') + t;
    QList<qsizetype> byName, byWord, byAddress;
    // Each entry lands in the first tier it fits. Scanning ends once byName alone fills the limit,
    // since later tiers could no longer appear. Example with limit 2: a word hit at 0, then a name
    // hit at 1, gives [1, 0].
    for (size_t i = 0; i < m_keys.size() && byName.size() < limit; ++i) {
        const Keys& k = m_keys[i];
        const auto at = static_cast<qsizetype>(i);
        if (k.name.startsWith(t)) {
            byName << at;
        } else if (byName.size() + byWord.size() < limit && wordStartsWith(k.name, t)) {
            byWord << at;
        } else if (byName.size() + byWord.size() + byAddress.size() < limit &&
                   k.addresses.contains(atAddress)) {
            byAddress << at;
        }
    }
    QList<qsizetype> all = byName + byWord + byAddress;
    all.resize(std::min(all.size(), limit));
    return all;
}

std::optional<TypedRecipient> AddressCompletion::recipientAt(const QString& text,
                                                             qsizetype caret) {
    // A caret at 0 has nothing before it to complete.
    if (caret <= 0 || caret > text.size()) {
        return std::nullopt;
    }
    TypedRecipient r;
    // The search includes the character just before the caret, and no comma gives -1, hence start
    // 0. Example: "ann, bo" with the caret at 7 gives start 4, end 7 and typed "bo".
    r.start = text.lastIndexOf(QLatin1Char(','), caret - 1) + 1;
    r.end = text.indexOf(QLatin1Char(','), caret);
    if (r.end < 0) {
        r.end = text.size();
    }
    // The caret stands inside a recipient already written.
    if (!QStringView(text).mid(caret, r.end - caret).trimmed().isEmpty()) {
        return std::nullopt;
    }
    r.typed = text.mid(r.start, caret - r.start).trimmed();
    if (r.typed.isEmpty()) {
        return std::nullopt;
    }
    return r;
}

QString AddressCompletion::accept(const QString& text, const TypedRecipient& at,
                                  const QString& inserted, qsizetype* caret) {
    // left(start) ends with the comma, and the blank after it belongs to the recipient. One space
    // is added back. Example: "ann, bo" with "Bob Lee" gives "ann, Bob Lee" and caret 12.
    QString result = text.left(at.start);
    if (!result.isEmpty()) {
        result += QLatin1Char(' ');
    }
    result += inserted;
    if (caret) {
        *caret = result.size();
    }
    return result + text.mid(at.end);
}

} // namespace qm
