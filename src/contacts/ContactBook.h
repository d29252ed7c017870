#pragma once

// The address book as the user works with it: the rows the contacts pane
// and the address picker show, saving a contact or a group from its editor,
// deleting, adding a message's sender, the details of a contact. Every
// change is written to "contacts.dat" at once and the book read back from
// it; the views hear of it through changed().

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace qm {

class AddressCompletion;
class Engine;
class TAddress;
class TtwAddrList;
class SharedTexts;

enum class EntryKind { Contact, Group };

// One row of the contacts pane or the address picker. Operations on a row
// go by its kind and position, never by where the row stands on screen.
struct BookRow {
    EntryKind kind = EntryKind::Contact;
    qsizetype position = -1; // in Addresses or Group
    QString name;            // a contact's E4, a group's GroupName
    QString address;         // a contact's E6; empty for a group
    bool operator==(const BookRow&) const = default;
};

// What the contact editor holds: fields e1..e32 (e32 the notes, lines
// joined by "\n") and the captions of custom fields 1..4.
struct ContactFields {
    std::array<QString, 32> e;
    std::array<QString, 4> captions;

    QString& field(int n) { return e[static_cast<size_t>(n - 1)]; }
    const QString& field(int n) const { return e[static_cast<size_t>(n - 1)]; }

    static ContactFields of(const TAddress& contact);
    // E1..E32 and C1..C4 of `contact` overwritten; E33..E40 stay.
    void storeInto(TAddress& contact) const;
};

// The editor field numbers the rules name.
enum ContactField : int {
    cfTitle = 1,
    cfFirstName = 2,
    cfLastName = 3,
    cfDisplay = 4,
    cfNickname = 5,
    cfEmail = 6,
    cfOtherEmail = 7,
    cfCustom1 = 28, // .. cfCustom1 + 3
    cfNotes = 32,
};

class ContactBook : public QObject {
    Q_OBJECT
public:
    explicit ContactBook(Engine& engine, QObject* parent = nullptr);
    ~ContactBook() override;

    Engine& engine() const { return m_e; }

    // Contacts then groups, each with its kind and position, ordered by
    // name without regard to case (contacts first among equal names).
    QList<BookRow> rows() const;

    // Reads "contacts.dat" again (a profile opened, an import); a file that
    // cannot be read is told. Then tells the views.
    void reload();
    // The engine's book was replaced by someone else (start-up loads it
    // itself): tells the views.
    void bookReplaced();

    // Saves contact `position` (-1: a new one) from the editor's fields.
    // Refuses, telling why, a blank e-mail address and, for a new contact,
    // a display name that a contact or a group already has. A blank display
    // name takes the e-mail address. On success the e-mail addresses become
    // accepted addresses of the permission list. True when saved: the
    // editor may close.
    bool saveContact(qsizetype position, const ContactFields& fields);

    // Saves group `position` (-1: a new one) with `name` and the member
    // memo's text. Refuses, telling why, a name that a contact or another
    // group has, and the first member line that is no e-mail address.
    bool saveGroup(qsizetype position, const QString& name, const QString& membersText);

    // Deletes the contact or group after asking. True when deleted.
    bool remove(EntryKind kind, qsizetype position);

    // Adds a message's sender ("Name <addr>" or "addr") as a contact, unless
    // a contact of that name exists; tells the outcome either way.
    bool addSender(const QString& from);

    // The read-only details of contact `position`.
    QString details(qsizetype position) const;

    // Every contact's display name, then every group's name, ordered
    // without regard to case.
    QStringList autoCompleteList() const;

    // What the recipient fields get for these rows, joined by ", " (the
    // address picker, Send Message To); see RecipientNames.
    QString recipientText(const QList<BookRow>& rows) const;

    // The contact editor's unsaved-changes question; true to close.
    bool confirmDiscard() const;

    // What the recipient fields complete from, built again only after the
    // book changed.
    const AddressCompletion& completion() const;

Q_SIGNALS:
    void changed();

private:
    // Runs `change` on the book and writes it; when the file cannot be
    // written the book goes back to what it was and the error is told.
    // Then the book is read back and the views are told.
    template <class Change> bool commit(Change change);
    void told(const QString& text) const;

    Engine& m_e;
    quint64 m_generation = 0;
    mutable std::unique_ptr<AddressCompletion> m_completion;
    mutable quint64 m_completionGeneration = 0;
};

// What goes into a recipient field for a contact or a group. A name there
// is looked up when the message is saved: it stands for the first contact
// of that name, else for the first group of that name. So the name goes in
// where it finds the entry; otherwise (a second contact of the same name, a
// group named like a contact, a name with a "," that the field would cut in
// two) a contact goes in as "Name <address>" and a group as its members.
class RecipientNames {
public:
    explicit RecipientNames(const TtwAddrList& book);
    QString contact(qsizetype position, const QString& address) const;
    QString group(qsizetype position) const;

private:
    const TtwAddrList& m_book;
    QHash<QString, qsizetype> m_firstContact;
    QHash<QString, qsizetype> m_firstGroup;
};

// The details text of a contact, lines joined by "\n"; `texts` gives the
// phone kinds.
QString ContactDetails(const TAddress& contact, const SharedTexts& texts);

// True when `line` is an e-mail address a group may hold.
bool IsGroupMemberAddress(const QString& line);

// The member memo's lines as typed; the line break after the last line
// makes no empty member.
QStringList MemberLines(const QString& membersText);

// The group editor's Save is enabled when the name is not blank and the
// members are not empty.
bool GroupSavable(const QString& name, const QString& membersText);

// Characters the member memo does not take: one address per line.
bool RefusedInMembers(QChar c);

// `names` appended to a recipient field's text, after ", " when the field
// already names someone.
QString AppendRecipients(const QString& field, const QString& names);

} // namespace qm
