/*
 * Edits the address book held by the Engine. Contact and group edits are checked first and then
 * applied through commit(), which saves, undoes the change if the save fails, and otherwise
 * reloads. Every reload goes through bookReplaced(), which raises m_generation and emits
 * changed(); completion() compares that counter to decide when to rebuild its cache.
 * RecipientNames decides the text put into a recipient field: the bare name when it names one
 * entry, otherwise an address form. Free functions build a contact's detail text and check group
 * member lines. ContactFields copies the 32 E fields and the four captions.
 */
#include "ContactBook.h"

#include "AddressCompletion.h"

#include "core/Engine.h"
#include "lang/FormatText.h"
#include "mailkit/AddressList.h"
#include "platform/Error.h"

#include <QRegularExpression>

#include <algorithm>

namespace qm {

namespace {

// Numbers handed to m_e.texts.mb to pick each message shown.
enum Text {
    mbNotSaved = 14,
    mbDeleteContact = 24,
    mbEmailBlank = 25,
    mbNameInBook = 28,
    mbSenderAdded = 29,
    mbNotValidEmail = 51,
    mbDisplayNameExists = 76,
    mbGroupNameExists = 77,
};

using Field = QString TAddress::*;
// Position i holds E(i+1), so ContactFields can copy every field in one loop.
const std::array<Field, 32> kFields = {
    &TAddress::E1,  &TAddress::E2,  &TAddress::E3,  &TAddress::E4,  &TAddress::E5,
    &TAddress::E6,  &TAddress::E7,  &TAddress::E8,  &TAddress::E9,  &TAddress::E10,
    &TAddress::E11, &TAddress::E12, &TAddress::E13, &TAddress::E14, &TAddress::E15,
    &TAddress::E16, &TAddress::E17, &TAddress::E18, &TAddress::E19, &TAddress::E20,
    &TAddress::E21, &TAddress::E22, &TAddress::E23, &TAddress::E24, &TAddress::E25,
    &TAddress::E26, &TAddress::E27, &TAddress::E28, &TAddress::E29, &TAddress::E30,
    &TAddress::E31, &TAddress::E32,
};
const std::array<Field, 4> kCaptions = {&TAddress::C1, &TAddress::C2, &TAddress::C3,
                                        &TAddress::C4};

const QString kCrLf = QStringLiteral("\r\n");
const QString kLf = QStringLiteral("\n");

bool lessByName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// Exact, case-sensitive comparison on E4, unlike the case-blind sorting.
bool hasContactNamed(const TtwAddrList& book, const QString& name) {
    return std::any_of(book.Addresses.begin(), book.Addresses.end(),
                       [&](const TAddress& c) { return c.E4 == name; });
}

// A group other than the one at `except` named `name`.
bool hasGroupNamed(const TtwAddrList& book, const QString& name, qsizetype except = -1) {
    // The default except of -1 skips no group.
    for (qsizetype i = 0; i < book.Group.size(); ++i) {
        if (i != except && book.Group[i].GroupName == name) {
            return true;
        }
    }
    return false;
}

} // namespace

ContactFields ContactFields::of(const TAddress& contact) {
    ContactFields f;
    for (size_t i = 0; i < kFields.size(); ++i) {
        f.e[i] = contact.*kFields[i];
    }
    // The notes are kept with CR LF between lines; the editor works in "\n".
    f.field(cfNotes).replace(kCrLf, kLf);
    for (size_t i = 0; i < kCaptions.size(); ++i) {
        f.captions[i] = contact.*kCaptions[i];
    }
    return f;
}

void ContactFields::storeInto(TAddress& contact) const {
    for (size_t i = 0; i < kFields.size(); ++i) {
        contact.*kFields[i] = e[i];
    }
    QString notes = field(cfNotes);
    // LF first, then CR LF, so existing CR LF pairs are not doubled: "a\r\nb\nc" becomes
    // "a\r\nb\r\nc". E32 then takes this text in place of what the loop wrote.
    notes.replace(kCrLf, kLf).replace(kLf, kCrLf);
    contact.E32 = notes;
    for (size_t i = 0; i < kCaptions.size(); ++i) {
        contact.*kCaptions[i] = captions[i];
    }
}

ContactBook::ContactBook(Engine& engine, QObject* parent) : QObject(parent), m_e(engine) {}

ContactBook::~ContactBook() = default;

// Contacts are appended before groups and the sort is stable. Equal names, ignoring case,
// therefore keep contacts first and then book order. Group rows carry no address.
QList<BookRow> ContactBook::rows() const {
    const TtwAddrList& book = m_e.contacts;
    QList<BookRow> rows;
    rows.reserve(book.Addresses.size() + book.Group.size());
    for (qsizetype i = 0; i < book.Addresses.size(); ++i) {
        rows.append({EntryKind::Contact, i, book.Addresses[i].E4, book.Addresses[i].E6});
    }
    for (qsizetype i = 0; i < book.Group.size(); ++i) {
        rows.append({EntryKind::Group, i, book.Group[i].GroupName, QString()});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BookRow& a, const BookRow& b) { return lessByName(a.name, b.name); });
    return rows;
}

// A load failure is reported, but listeners are still told, so they show whatever the book now
// holds.
void ContactBook::reload() {
    try {
        m_e.LoadContacts();
    } catch (const Error& e) {
        told(e.message());
    }
    bookReplaced();
}

void ContactBook::bookReplaced() {
    ++m_generation;
    Q_EMIT changed();
}

void ContactBook::told(const QString& text) const {
    m_e.prompts.beep();
    m_e.prompts.error(text);
}

// The change runs on the live book. Only after a successful save is the book reloaded from disk,
// which also raises the generation. On failure both lists return to their snapshot, and no reload
// or changed() follows.
template <class Change> bool ContactBook::commit(Change change) {
    TtwAddrList& book = m_e.contacts;
    // Copies share their texts with the book, so keeping them is cheap.
    const std::vector<TAddress> addresses = book.Addresses.items();
    const std::vector<TGroupItem> groups = book.Group.items();
    change(book);
    try {
        m_e.SaveContacts();
    } catch (const Error& e) {
        // What could not be written is not kept: the editor still holds it,
        // so Save can simply be tried again.
        book.Addresses.items() = addresses;
        book.Group.items() = groups;
        told(e.message());
        return false;
    }
    reload();
    return true;
}

bool ContactBook::saveContact(qsizetype position, const ContactFields& fields) {
    TtwAddrList& book = m_e.contacts;
    // A negative position means a new contact.
    if (position >= book.Addresses.size()) {
        return false; // the contact went away while it was being edited
    }
    ContactFields f = fields;
    f.field(cfEmail) = f.field(cfEmail).trimmed();
    f.field(cfOtherEmail) = f.field(cfOtherEmail).trimmed();
    if (f.field(cfEmail).isEmpty()) {
        m_e.prompts.beep();
        m_e.prompts.error(m_e.texts.mb(mbEmailBlank));
        return false;
    }
    // A name with blank edges would never match the name typed in a
    // recipient field, which is trimmed.
    f.field(cfDisplay) = f.field(cfDisplay).trimmed();
    if (f.field(cfDisplay).isEmpty()) {
        f.field(cfDisplay) = f.field(cfEmail);
    }
    const QString& name = f.field(cfDisplay);
    // Only a new contact is checked against the names of contacts and groups; an edited one is
    // saved under whatever name it has.
    if (position < 0 && (hasContactNamed(book, name) || hasGroupNamed(book, name))) {
        m_e.prompts.beep();
        m_e.prompts.error(m_e.texts.mb(mbDisplayNameExists));
        return false;
    }
    const bool saved = commit([&](TtwAddrList& b) {
        // The new contact is appended inside the change, so a failed save removes it again.
        f.storeInto(position < 0 ? b.Addresses.append() : b.Addresses[position]);
    });
    if (!saved) {
        return false;
    }
    // Mail from the user's contacts is never held.
    bool added = false;
    for (const int n : {cfEmail, cfOtherEmail}) {
        // The call comes before || added, so the second address is still passed after the first
        // one adds. The other email goes in even when it is empty.
        added = m_e.AcceptAddress(f.field(n), false) || added;
    }
    if (added) {
        // A failure here is reported, but the contact itself was saved, so the result stays true.
        try {
            m_e.SavePermissions();
        } catch (const Error& e) {
            told(e.message());
        }
    }
    return true;
}

bool ContactBook::saveGroup(qsizetype position, const QString& name, const QString& membersText) {
    TtwAddrList& book = m_e.contacts;
    const QString groupName = name.trimmed();
    const QStringList members = MemberLines(membersText);
    // A bad position, a blank name or no member lines fail without a message. A negative position
    // makes a new group.
    if (position >= book.Group.size() || groupName.isEmpty() || members.isEmpty()) {
        return false;
    }
    // The group's own position is skipped, so keeping its current name is allowed.
    if (hasContactNamed(book, groupName) || hasGroupNamed(book, groupName, position)) {
        m_e.prompts.beep();
        m_e.prompts.error(m_e.texts.mb(mbGroupNameExists));
        return false;
    }
    for (const QString& line : members) {
        // The first bad line stops the save and is named in the message.
        if (!IsGroupMemberAddress(line)) {
            m_e.prompts.beep();
            m_e.prompts.error(formatText(m_e.texts.mb(mbNotValidEmail), {line}));
            return false;
        }
    }
    return commit([&](TtwAddrList& b) {
        TGroupItem& g = position < 0 ? b.Group.append() : b.Group[position];
        g.GroupName = groupName;
        g.Items = members;
    });
}

bool ContactBook::remove(EntryKind kind, qsizetype position) {
    const TtwAddrList& book = m_e.contacts;
    const qsizetype count = kind == EntryKind::Group ? book.Group.size() : book.Addresses.size();
    // The range is checked before asking, so a stale position never brings up the question.
    if (position < 0 || position >= count) {
        return false;
    }
    m_e.prompts.beep();
    if (!m_e.prompts.confirm(m_e.texts.mb(mbDeleteContact))) {
        return false;
    }
    return commit([&](TtwAddrList& b) {
        if (kind == EntryKind::Group) {
            b.Group.removeAt(position);
        } else {
            b.Addresses.removeAt(position);
        }
    });
}

bool ContactBook::addSender(const QString& from) {
    const qsizetype open = from.indexOf(QLatin1Char('<'));
    const qsizetype close = from.indexOf(QLatin1Char('>'));
    const QString address =
        (open >= 0 && close > open ? from.mid(open + 1, close - open - 1) : from).trimmed();
    if (address.isEmpty()) {
        return false;
    }
    QString name = CleanAddressText(DisplayPart(from)).trimmed();
    if (name.isEmpty()) {
        // "<addr>" alone: a contact needs a name to be shown and picked.
        name = address;
    }
    // Only contact names are checked here, not group names.
    if (hasContactNamed(m_e.contacts, name)) {
        m_e.prompts.beep();
        m_e.prompts.error(m_e.texts.mb(mbNameInBook));
        return false;
    }
    const bool saved = commit([&](TtwAddrList& b) {
        TAddress& c = b.Addresses.append();
        c.E4 = name;
        c.E6 = address;
    });
    if (saved) {
        m_e.prompts.beep();
        m_e.prompts.information(formatText(m_e.texts.mb(mbSenderAdded), {name}));
    }
    return saved;
}

QString ContactBook::details(qsizetype position) const {
    if (position < 0 || position >= m_e.contacts.Addresses.size()) {
        return QString();
    }
    // An out-of-range position gives an empty string.
    return ContactDetails(m_e.contacts.Addresses[position], m_e.texts);
}

QStringList ContactBook::autoCompleteList() const {
    QStringList list;
    for (const TAddress& c : m_e.contacts.Addresses) {
        list << c.E4;
    }
    for (const TGroupItem& g : m_e.contacts.Group) {
        list << g.GroupName;
    }
    // Every name goes in, empty and repeated ones too, sorted without regard to case.
    std::stable_sort(list.begin(), list.end(), lessByName);
    return list;
}

bool ContactBook::confirmDiscard() const {
    m_e.prompts.beep();
    return m_e.prompts.confirm(m_e.texts.mb(mbNotSaved));
}

const AddressCompletion& ContactBook::completion() const {
    // Rebuilt on first use and after any change to the generation. Each rebuild destroys the
    // previous object, so a held reference lasts only until the next call that follows a change.
    if (!m_completion || m_completionGeneration != m_generation) {
        m_completion = std::make_unique<AddressCompletion>(m_e.contacts);
        m_completionGeneration = m_generation;
    }
    return *m_completion;
}

QString ContactBook::recipientText(const QList<BookRow>& rows) const {
    const RecipientNames names(m_e.contacts);
    QStringList texts;
    for (const BookRow& row : rows) {
        texts << (row.kind == EntryKind::Group ? names.group(row.position)
                                               : names.contact(row.position, row.address));
    }
    return texts.join(QStringLiteral(", "));
}

RecipientNames::RecipientNames(const TtwAddrList& book) : m_book(book) {
    // Walking from the end, each insert replaces the later position, leaving each name's first
    // position. Example: "Ann" at 2 and 5 keeps 2.
    for (qsizetype i = book.Addresses.size() - 1; i >= 0; --i) {
        m_firstContact.insert(book.Addresses[i].E4, i);
    }
    for (qsizetype i = book.Group.size() - 1; i >= 0; --i) {
        m_firstGroup.insert(book.Group[i].GroupName, i);
    }
}

namespace {
bool nameFits(const QString& name) {
    // A comma would split the name into two recipients in the field.
    return !name.isEmpty() && !name.contains(QLatin1Char(','));
}
} // namespace

QString RecipientNames::contact(qsizetype position, const QString& address) const {
    if (position < 0 || position >= m_book.Addresses.size()) {
        return QString();
    }
    const QString& name = m_book.Addresses[position].E4;
    // The bare name only for the first contact of that name; later ones are told apart by their
    // address.
    if (nameFits(name) && m_firstContact.value(name) == position) {
        return name;
    }
    return formatAddressEntry(name, address);
}

QString RecipientNames::group(qsizetype position) const {
    if (position < 0 || position >= m_book.Group.size()) {
        return QString();
    }
    const TGroupItem& g = m_book.Group[position];
    // The bare name only when no contact shares it and this is the first group of that name.
    // Otherwise the members themselves go into the field.
    if (nameFits(g.GroupName) && !m_firstContact.contains(g.GroupName) &&
        m_firstGroup.value(g.GroupName) == position) {
        return g.GroupName;
    }
    return g.Items.join(QStringLiteral(", "));
}

QString ContactDetails(const TAddress& c, const SharedTexts& texts) {
    QStringList lines;
    QString name;
    if (!c.E1.isEmpty()) {
        name = c.E1 + QLatin1Char(' ');
    }
    // The pieces are joined with spaces, and E5 is added in brackets when present.
    name += c.E2 + QLatin1Char(' ') + c.E3;
    if (!c.E5.isEmpty()) {
        name += QStringLiteral("    [") + c.E5 + QLatin1Char(']');
    }
    // A contact known by its address alone has no name line.
    if (!name.trimmed().isEmpty()) {
        lines << name.trimmed();
    }
    lines << c.E6;
    for (const QString* v : {&c.E7, &c.E8}) {
        if (!v->isEmpty()) {
            lines << *v;
        }
    }
    // The label comes from texts.phoneKind with index 0 to 3.
    const std::array<const QString*, 4> phones = {&c.E9, &c.E10, &c.E11, &c.E12};
    for (int i = 0; i < 4; ++i) {
        if (!phones[static_cast<size_t>(i)]->isEmpty()) {
            lines << texts.phoneKind(i) + QStringLiteral(": ") + *phones[static_cast<size_t>(i)];
        }
    }
    // A postal block: street lines, "City, State", then the postal code and
    // the country on the same line.
    const auto block = [](std::initializer_list<const QString*> streets, const QString& city,
                          const QString& state, const QString& zip, const QString& country) {
        QString b;
        for (const QString* s : streets) {
            if (!s->isEmpty()) {
                b += *s + kLf;
            }
        }
        if (!city.isEmpty()) {
            b += city + QLatin1Char(',');
        }
        b += QLatin1Char(' ') + state;
        b = b.trimmed() + QStringLiteral("   ") + zip;
        b = b.trimmed() + QStringLiteral("   ") + country;
        return b;
    };
    const QString home = block({&c.E13, &c.E14}, c.E15, c.E16, c.E17, c.E18);
    // With every part empty the block still holds blanks, hence the trimmed test.
    if (!home.trimmed().isEmpty()) {
        lines << QStringLiteral("[Home]") << home;
    }
    QString work = block({&c.E20, &c.E21, &c.E22, &c.E23}, c.E24, c.E25, c.E26, c.E27);
    // E19 goes on its own line after the work block.
    if (!c.E19.isEmpty()) {
        work += kLf + c.E19;
    }
    if (!work.trimmed().isEmpty()) {
        lines << QStringLiteral("[Work]") << work;
    }
    const std::array<const QString*, 4> captions = {&c.C1, &c.C2, &c.C3, &c.C4};
    const std::array<const QString*, 4> values = {&c.E28, &c.E29, &c.E30, &c.E31};
    // Each value is shown under its caption from C1 to C4, and only when the value is not empty.
    for (size_t i = 0; i < 4; ++i) {
        if (!values[i]->isEmpty()) {
            lines << QLatin1Char('[') + *captions[i] + QLatin1Char(']') + kLf + *values[i];
        }
    }
    if (!c.E32.isEmpty()) {
        lines << QStringLiteral("[Note]") + kLf + QString(c.E32).replace(kCrLf, kLf);
    }
    return lines.join(kLf);
}

bool IsGroupMemberAddress(const QString& line) {
    // Any top-level domain of two letters or more (".museum", ".online")
    // and the ASCII form of an international one ("xn--p1ai"); "+" and "'"
    // are common in the part before the "@".
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Z0-9._%+'-]+@[A-Z0-9.-]+\\.(?:[A-Z]{2,}|XN--[A-Z0-9-]+)$"),
        SharedRegex::kOptions);
    // The whole line must match, so blanks at either end fail. The domain needs a dot before its
    // last label, so "ann@localhost" fails.
    return pattern.match(line).hasMatch();
}

QStringList MemberLines(const QString& membersText) {
    // split always gives at least one element. Empty text becomes one empty line, which is then
    // dropped, leaving no members. Empty lines in the middle are kept and fail the address check.
    QStringList lines = membersText.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

bool GroupSavable(const QString& name, const QString& membersText) {
    // Looser than saveGroup: the lines themselves are checked only on save.
    return !name.trimmed().isEmpty() && !membersText.isEmpty();
}

bool RefusedInMembers(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char(';');
}

QString AppendRecipients(const QString& field, const QString& names) {
    if (names.isEmpty()) {
        return field;
    }
    QString base = field;
    // Trailing blanks go first. Example: "Ann, " with "Bob" gives "Ann, Bob", and "Ann" with "Bob"
    // also gives "Ann, Bob".
    while (!base.isEmpty() && base.back().isSpace()) {
        base.chop(1);
    }
    if (base.isEmpty()) {
        return names;
    }
    // "Ann," already ends a recipient: no empty one between.
    return base + (base.endsWith(QLatin1Char(',')) ? QStringLiteral(" ") : QStringLiteral(", ")) +
           names;
}

} // namespace qm
