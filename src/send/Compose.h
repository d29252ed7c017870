#pragma once

// One message being written: the state the compose window fills and reads,
// and storing it in the local mailbox as an outbox message, a draft or a
// template. Nothing is transmitted here; the send cycle does that.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace qm {

class Engine;
class MailMessage;
class MessageBuilder;
class TAccount;
class TtwProfile;

// What the compose window was opened for.
enum TComposeMode {
    cmNew = 0,
    cmEditDraft = 1,
    cmEditTemplate = 2,
    cmForward = 3,
    cmReply = 4,
    cmReplyAll = 5,
    cmRedirect = 6,
};

struct ComposeState {
    TComposeMode ComposeMode = cmNew;
    QString SaveTarget;           // "_msOutbox", "_msDraft" or "_msTemplate"
    qsizetype EditedMessage = -1; // the draft or template being edited
    int Priority = 1;             // 0 low, 1 normal, 2 high
    bool ComposeModified = false;
    bool SendNow = false;
    int BusyCount = 0; // retries of a save while the mailbox is busy

    // The From choice: one entry per account, "Name <Address>", in profile
    // order (a redirect holds only the original sender). The account used
    // is the one at the position of the entry equal to `From`.
    QStringList FromEntries;
    QString From;
    QString To;
    QString CC;
    QString BCC;
    QString Subject;
    QString Body;
    QString HtmlFile;        // a file holding the HTML body, or empty
    QStringList Attachments; // full paths, in list order
    // The name each attachment goes out under (same order; empty: the
    // file's own name). Two parts of one name are kept in two files.
    QStringList AttachmentNames;
    bool ReturnReceipt = false;
    // A reply's place in its thread (RFC 5322 section 3.6.4): the
    // Message-ID it answers and the chain of those before, "<id>" texts
    // separated by blanks; empty for other messages.
    QString InReplyTo;
    QString References;
    int CaretLine = 0; // the body line the caret is on
};

// The From entry of an account: its name, then its address in angle
// brackets. The name is written as typed (a comma in it is read back by
// parseSender, which takes the last "<addr>").
QString FromEntryOf(const TAccount& account);
// The From entries of the profile's accounts.
QStringList FromEntriesFor(const TtwProfile& profile);

// The save commands of the compose window. A save that finds the mailbox
// busy waits: it is tried again every second, and after 30 tries the user
// is asked whether to go on waiting.
class Composer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxBusyRetries = 30;

    explicit Composer(Engine& engine, QObject* parent = nullptr);

    ComposeState state;

    // Empties every field for a new message: the From choice lists the
    // accounts with the first chosen, no save target, nothing modified.
    void Prepare();
    // Fills the fields for `state.ComposeMode` from the message shown in
    // the main window (its source lines and its record position): the
    // account it came by, recipients, subject prefix, the quoted text with
    // the header block, its HTML body and attachments saved to the temp
    // folder, then the caret and the signature.
    void PrepareByMode(const QList<QByteArray>& shownLines, qsizetype shownRecord);

    // Puts the chosen account's signature into the body at `line`, after
    // an empty line; the text that was there follows it. Nothing without
    // accounts.
    void InsertSignature(int line);

    // Turns the names in To, CC and BCC into addresses (contacts by
    // display name, then groups by name; case-sensitive) and writes the
    // fields back. Typed addresses are offered to the permission list.
    // False, with the user told, when To is empty or a name is unknown;
    // the fields then keep the user's text.
    bool ResolveRecipients();

    // Builds the message and stores it under `state.SaveTarget`. True when
    // it was stored. False when it was refused (the user was told or said
    // No) or when it waits for the mailbox: isWaiting() then, and
    // `saved()` comes when a later try stores it.
    bool SaveMessage();
    bool isWaiting() const { return m_busyTimer.isActive(); }
    // The window closed: a waiting save is given up.
    void cancelWaiting();

    // The position in `MailItems` of the record the last save added.
    qsizetype savedRecord() const { return m_savedRecord; }

    // Tests: the retry interval in milliseconds.
    void setBusyInterval(int ms) { m_busyTimer.setInterval(ms); }

Q_SIGNALS:
    // The compose window's status panels: 1 the save texts; `busyStep`
    // draws panel 2 as a bar of step/30, 0 switches it back to text.
    void statusText(int panel, const QString& text);
    void busyStep(int step);
    // A save that had waited for the mailbox stored the message.
    void saved();

private:
    // The account of the From entry chosen; -1 when `From` is none.
    int selectedAccount() const;
    // Chooses the From entry of the first account named `accountName`;
    // keeps the choice when none is.
    void SelectAccountOfMessage(const QString& accountName);
    // Saves the attachments of `message` in the temp folder and lists them.
    void saveAttachments(const MailMessage& message, const QString& folder);
    void PlaceCaret();
    // Holds the mailbox while the message is built, appended and indexed,
    // and the edited draft or template replaced; false when refused.
    bool storeMessage(int account);
    // Fills `message` from the state; false (told) when a file to carry
    // cannot be read.
    bool BuildOutgoing(MessageBuilder& message, int account);
    bool AppendToMailFile(const MessageBuilder& message, qint64* offset, qint64* length);
    bool AddOutgoingEntry(const MessageBuilder& message, int account, qint64 offset, qint64 length);
    void busyTick();

    Engine& m_engine;
    QTimer m_busyTimer;
    qsizetype m_savedRecord = -1;
};

} // namespace qm
