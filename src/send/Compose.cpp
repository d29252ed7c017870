/*
 * Keeps the compose window's state and stores the finished message in the local mailbox. Prepare
 * resets the state and lists the accounts. PrepareByMode then fills the state from the shown
 * message, reading the mode that Prepare kept and the From entries it made. SaveMessage checks the
 * recipients and the account, and waits on a timer while MailboxBusy is set. Then storeMessage
 * holds the mailbox while BuildOutgoing fills a MessageBuilder, AppendToMailFile writes it and
 * AddOutgoingEntry indexes it. The chosen account is the position of `From` among the From
 * entries.
 */
#include "Compose.h"

#include "ComposeText.h"

#include "core/Engine.h"
#include "mailkit/AddressList.h"
#include "mailkit/HtmlCharset.h"
#include "mailkit/MailMessage.h"
#include "mailkit/MessageBuilder.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "store/MailFile.h"
#include "lang/FormatText.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace qm {

namespace {

// Numbers of the language texts: mb values go to texts.mb and sb values to texts.sb, so the same
// number in the two lists names two different texts.
enum Text {
    mbMailboxBusy = 11,
    mbContinueWaiting = 12,
    mbSaveError = 15,
    mbRecipientBlank = 16,
    mbSubjectBlank = 17,
    mbToBlank = 26,
    mbNotValidAddress = 27,
    mbOverwriteDraft = 38,
    mbOverwriteTemplate = 39,
    mbKeepSentCopy = 40,
    sbBusyWaiting = 15,
    sbSaving = 16,
    sbSaved = 17,
};

// Not among the language texts: the From text names no account.
const char kChooseAccount[] = "Please choose the account to send this message from.";

// An HTML body file as lines joined with CR LF, in the encoding it declares
// (decodeHtmlFile).
std::optional<QString> readTextFile(const QString& path, QString* error) {
    QFile f(path);
    // On failure `error` gets the path and the reason, and the caller shows it.
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString());
        return std::nullopt;
    }
    QString text = decodeHtmlFile(f.readAll());
    // Line ends are made uniform in three steps. CR LF and lone CR become LF, then each LF becomes
    // CR LF, so "a\rb\r\nc" ends as "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// A reply's In-Reply-To and References (RFC 5322 section 3.6.4): the parent's
// Message-ID, after the parent's References (or its single In-Reply-To).
void threadOf(const MailMessage& parent, QString* inReplyTo, QString* references) {
    const QStringList own = MessageIdsIn(parent.MessageID());
    QStringList chain = MessageIdsIn(parent.header("References"));
    // For example, a parent with References "<a> <b>" and Message-ID "<c>" gives References "<a>
    // <b> <c>" and In-Reply-To "<c>". With no References, an In-Reply-To holding exactly one id
    // starts the chain; two or more ids are dropped.
    if (chain.isEmpty()) {
        const QStringList replied = MessageIdsIn(parent.header("In-Reply-To"));
        if (replied.size() == 1) {
            chain = replied;
        }
    }
    // A parent without a Message-ID leaves `inReplyTo` as it was, and References is the old chain
    // only.
    if (!own.isEmpty()) {
        chain << own.first();
        *inReplyTo = own.first();
    }
    *references = chain.join(QLatin1Char(' '));
}

// Recipients joined for a field, each as formatted (names quoted where the
// address parser needs it).
QString joined(const QStringList& entries) {
    return entries.join(QLatin1String(", "));
}

} // namespace

QString FromEntryOf(const TAccount& account) {
    return account.Name + QLatin1String(" <") + account.Address + QLatin1Char('>');
}

QStringList FromEntriesFor(const TtwProfile& profile) {
    QStringList entries;
    for (const TAccount& a : profile.Accounts) {
        entries << FromEntryOf(a);
    }
    return entries;
}

// A busy save is retried every second until setBusyInterval changes the interval.
Composer::Composer(Engine& engine, QObject* parent) : QObject(parent), m_engine(engine) {
    m_busyTimer.setInterval(1000);
    connect(&m_busyTimer, &QTimer::timeout, this, &Composer::busyTick);
}

void Composer::Prepare() {
    // The mode survives the reset because PrepareByMode reads it after Prepare. `From` starts on
    // the first account, or is empty when the profile has none.
    const TComposeMode mode = state.ComposeMode;
    state = ComposeState();
    state.ComposeMode = mode;
    state.FromEntries = FromEntriesFor(m_engine.profile);
    state.From = state.FromEntries.value(0);
}

void Composer::SelectAccountOfMessage(const QString& accountName) {
    // Position i among the accounts is taken as position i in FromEntries, which holds while they
    // are still the list Prepare made. No match keeps the current choice.
    for (qsizetype i = 0; i < m_engine.profile.Accounts.size(); ++i) {
        if (m_engine.profile.Accounts[i].Account == accountName) {
            state.From = state.FromEntries.value(i);
            return;
        }
    }
}

void Composer::saveAttachments(const MailMessage& message, const QString& folder) {
    // The HTML body is written beside the attachments under its own name.
    QSet<QString> used{QString::fromLatin1(kHtmlBodyFile).toCaseFolded()};
    // Names are compared case-folded, so "Report.TXT" and "report.txt" clash, and the HTML body's
    // file name is taken from the start.
    for (const MailAttachment& a : message.attachments()) {
        // Two parts of one name ("report.txt" twice) each get a file of
        // their own; the message names both as the original did.
        const QString name = AttachmentFileName(a.fileName(), a.contentId());
        QString file = name;
        // On a clash NumberedFileName is tried with 2, then 3 and upward until a name is free.
        // AttachmentNames still gets the unnumbered name.
        for (int n = 2; used.contains(file.toCaseFolded()); ++n) {
            file = NumberedFileName(name, n);
        }
        used.insert(file.toCaseFolded());
        const QString path = folder + file;
        QFile f(path);
        // A part that cannot be written is left out of both lists, so Attachments and
        // AttachmentNames keep the same length and order.
        if (!openPrivate(f) || f.write(a.data()) != a.data().size()) {
            // The message is prepared without it; the user sees the list.
            m_engine.prompts.error(
                QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
            continue;
        }
        state.Attachments << path;
        state.AttachmentNames << name;
    }
}

void Composer::PrepareByMode(const QList<QByteArray>& shownLines, qsizetype shownRecord) {
    Engine& e = m_engine;
    const TtwProfile& p = e.profile;
    const TComposeMode mode = state.ComposeMode;
    // A new message starts with a body of one blank.
    QString text = QStringLiteral(" ");
    MailMessage message;
    QString shownAccount;
    // An out-of-range record position leaves the account name empty, and SelectAccountOfMessage
    // then keeps the first account.
    if (shownRecord >= 0 && shownRecord < e.mailbox.MailItems.size()) {
        shownAccount = e.mailbox.MailItems[shownRecord].F6;
    }
    if (mode != cmNew) {
        message = MailMessage::fromLines(shownLines);
        // A folder of its own for each message, so that two windows open at
        // once never write over each other's parts.
        const QString folder = messagePartsFolder(e.folders.tempDir());
        saveAttachments(message, folder);
        const MessageTextResult body = MessageText(message, folder);
        text = body.text;
        state.HtmlFile = body.htmlFile;
        state.Priority = static_cast<int>(message.Priority());
    }
    auto quoted = [&]() {
        return MessageHeaderBlock(message, e.texts) +
               QuoteText(text, p.CompDoQuote, p.CompQuoteChar, p.CompWrapLines, p.CompWrapCol);
    };
    switch (mode) {
    // A forward sends the quote as plain text: the HTML file is dropped, while the saved
    // attachments stay on the list.
    case cmForward:
        SelectAccountOfMessage(shownAccount);
        state.Subject = QLatin1String("Fwd: ") + message.Subject();
        state.HtmlFile.clear();
        text = quoted();
        break;
    case cmReply:
    case cmReplyAll: {
        SelectAccountOfMessage(shownAccount);
        // Replies go where the sender asked for them (Reply-To, RFC 5322
        // section 3.6.2); to all, the sender and those addresses both. The
        // entries keep the quotes their names need, so that a name holding
        // "<", ">" or "," is never read as an address or a second recipient.
        const QStringList from = message.FromList();
        const QStringList replyTo = message.ReplyToList();
        // A reply goes to Reply-To when the message has one, else to From. A reply to all on a
        // message with a Reply-To takes From, then each Reply-To entry whose bare address From
        // lacks, compared case-insensitively. From a@x with Reply-To A@X, l@y gives "a@x, l@y".
        QStringList to = replyTo.isEmpty() ? from : replyTo;
        if (mode == cmReplyAll && !replyTo.isEmpty()) {
            to = from;
            const QStringList have = bareAddresses(to);
            for (const QString& entry : replyTo) {
                if (!have.contains(bareAddresses({entry}).value(0), Qt::CaseInsensitive)) {
                    to << entry;
                }
            }
        }
        state.To = joined(to);
        state.Subject = QLatin1String("Re: ") + message.Subject();
        state.HtmlFile.clear();
        threadOf(message, &state.InReplyTo, &state.References);
        text = quoted();
        if (mode == cmReplyAll) {
            QString own;
            for (const TAccount& a : p.Accounts) {
                if (a.Account == shownAccount) {
                    own = a.Address;
                    break;
                }
            }
            state.CC = ReplyAllCopies(message, own);
        }
        break;
    }
    case cmRedirect:
        // A redirect keeps the original subject and body with no quote or caret, and offers only
        // the original sender as From. To is left for the user. The account choice made just
        // before is replaced by that single entry.
        SelectAccountOfMessage(shownAccount);
        state.To.clear();
        state.FromEntries = QStringList{message.From()};
        state.From = message.From();
        state.Subject = message.Subject();
        break;
    case cmEditDraft:
    case cmEditTemplate: {
        const QString from = CleanAddressText(message.From());
        // The account whose entry the restored From names; the first when
        // none does.
        state.From = state.FromEntries.contains(from) ? from : state.FromEntries.value(0);
        state.To = joined(message.ToList());
        state.CC = joined(message.CCList());
        state.BCC = joined(message.BCCList());
        state.Subject = message.Subject();
        // storeMessage uses this position to find the original draft or template when the edited
        // copy is saved.
        state.EditedMessage = shownRecord;
        state.ReturnReceipt = !message.ReadReceiptTo().isEmpty();
        // A reply kept as a draft is still a reply.
        state.InReplyTo = MessageIdsIn(message.header("In-Reply-To")).value(0);
        state.References = MessageIdsIn(message.header("References")).join(QLatin1Char(' '));
        break;
    }
    case cmNew:
        break;
    }
    state.Body = text;
    // Drafts, templates and redirects keep their body as it was; only the other modes get a caret
    // line and, if set, the signature.
    if (mode == cmNew || mode == cmForward || mode == cmReply || mode == cmReplyAll) {
        PlaceCaret();
    }
}

void Composer::PlaceCaret() {
    QStringList lines = state.Body.split(QLatin1String("\r\n"));
    // With CompInsertBefore the caret, and so the signature, goes to the top above the quote.
    // Otherwise an empty line is added at the end and the caret goes on it.
    if (m_engine.profile.CompInsertBefore) {
        state.CaretLine = 0;
    } else {
        lines << QString();
        state.Body = lines.join(QLatin1String("\r\n"));
        state.CaretLine = static_cast<int>(lines.size() - 1);
    }
    if (m_engine.profile.CompSignature) {
        const int line = state.CaretLine;
        InsertSignature(line);
        state.CaretLine = line;
    }
}

void Composer::InsertSignature(int line) {
    const int account = selectedAccount();
    if (m_engine.profile.Accounts.isEmpty()) {
        return;
    }
    // Without a valid From choice, the first account's signature is used.
    const QString signature = m_engine.profile.Accounts[account >= 0 ? account : 0].Signature;
    QStringList lines = state.Body.split(QLatin1String("\r\n"));
    // The line is clamped to the range 0 through the line count, so a line past the end appends.
    // Both inserts go at one place, which leaves the empty line before the signature.
    const qsizetype at = qBound(qsizetype(0), qsizetype(line), lines.size());
    lines.insert(at, signature);
    lines.insert(at, QString());
    state.Body = lines.join(QLatin1String("\r\n"));
}

bool Composer::ResolveRecipients() {
    // Only To must be filled here; an empty CC or BCC is skipped.
    if (state.To.isEmpty()) {
        m_engine.prompts.beep();
        m_engine.prompts.error(m_engine.texts.mb(mbToBlank));
        return false;
    }
    QString* fields[] = {&state.To, &state.CC, &state.BCC};
    // Results are built apart and written back only after all three fields pass, so a refusal
    // leaves what the user typed.
    QString resolved[3];
    for (int f = 0; f < 3; ++f) {
        if (fields[f]->isEmpty()) {
            continue;
        }
        QString& out = resolved[f];
        // Cut at the commas between recipients only: not inside a quoted
        // name ("Doe, Jane" <jd@x>), a comment or a group.
        for (const QString& piece :
             splitRecipients(*fields[f], SplitOptions{false, /*keepEmpty=*/true})) {
            if (!out.isEmpty()) {
                out += QLatin1String(", ");
            }
            // A piece holding '@' is kept as typed. Only an Outbox save checks each of its
            // addresses, and every address in it is passed to AddRecipientPermission.
            if (piece.contains(QLatin1Char('@'))) {
                const QList<Mailbox> mailboxes = parseMailboxes(piece);
                if (state.SaveTarget == keys::Outbox) {
                    // What goes to the outbox must be sendable; drafts and
                    // templates may hold an address still being written.
                    for (const Mailbox& m : mailboxes) {
                        if (!isValidAddress(m.address)) {
                            m_engine.prompts.beep();
                            m_engine.prompts.error(
                                formatText(m_engine.texts.mb(mbNotValidAddress), {piece}));
                            return false;
                        }
                    }
                }
                out += piece;
                for (const Mailbox& m : mailboxes) {
                    m_engine.AddRecipientPermission(m.address);
                }
                continue;
            }
            // A piece without '@' is looked up first among the contacts, by exact comparison with
            // E4, and becomes the piece followed by that contact's E6 in angle brackets. Failing
            // that, a group of that exact name is replaced by its items.
            const TAddress* contact = nullptr;
            for (const TAddress& c : m_engine.contacts.Addresses) {
                if (c.E4 == piece) {
                    contact = &c;
                    break;
                }
            }
            if (contact) {
                out += piece + QLatin1String(" <") + contact->E6 + QLatin1Char('>');
                continue;
            }
            const TGroupItem* group = nullptr;
            for (const TGroupItem& g : m_engine.contacts.Group) {
                if (g.GroupName == piece) {
                    group = &g;
                    break;
                }
            }
            if (group) {
                out += group->Items.join(QLatin1String(", "));
                continue;
            }
            // A piece matching neither a contact nor a group stops the whole resolution with this
            // error.
            m_engine.prompts.beep();
            m_engine.prompts.error(formatText(m_engine.texts.mb(mbNotValidAddress), {piece}));
            return false;
        }
    }
    for (int f = 0; f < 3; ++f) {
        *fields[f] = resolved[f];
    }
    return true;
}

int Composer::selectedAccount() const {
    // A redirect's single entry is position 0, so it maps to the first account whenever the
    // profile has one.
    const qsizetype position = state.FromEntries.indexOf(state.From);
    if (position < 0 || position >= m_engine.profile.Accounts.size()) {
        return -1;
    }
    return static_cast<int>(position);
}

bool Composer::SaveMessage() {
    Engine& e = m_engine;
    // Any one of To, CC or BCC is enough here.
    if (state.To.isEmpty() && state.CC.isEmpty() && state.BCC.isEmpty()) {
        e.prompts.beep();
        e.prompts.error(e.texts.mb(mbRecipientBlank));
        return false;
    }
    const int account = selectedAccount();
    // A missing account also ends a wait in progress, so the timer stops retrying.
    if (account < 0) {
        m_busyTimer.stop();
        state.BusyCount = 0;
        e.prompts.beep();
        e.prompts.error(QString::fromLatin1(kChooseAccount));
        return false;
    }
    // Each try while the mailbox is busy counts one step and starts the timer, whose tick calls
    // SaveMessage again. At the 30th step the user chooses: No stops waiting, and Yes starts a new
    // count of 30 from zero.
    if (e.MailboxBusy) {
        state.BusyCount += 1;
        Q_EMIT busyStep(state.BusyCount);
        Q_EMIT statusText(1, e.texts.sb(sbBusyWaiting));
        if (state.BusyCount >= kMaxBusyRetries) {
            Q_EMIT statusText(1, QString());
            Q_EMIT busyStep(0);
            m_busyTimer.stop();
            state.BusyCount = 0;
            e.prompts.beep();
            if (!e.prompts.confirm(e.texts.mb(mbMailboxBusy) + QLatin1Char('\r') +
                                   e.texts.mb(mbContinueWaiting))) {
                return false;
            }
        }
        m_busyTimer.start();
        return false;
    }
    if (!storeMessage(account)) {
        return false;
    }

    // The mailbox is free again before the main window shows the new row.
    static const QRegularExpression shownFolders(QStringLiteral("_ms(Draft|Template|Outbox)"),
                                                 QRegularExpression::CaseInsensitiveOption |
                                                     QRegularExpression::InvertedGreedinessOption);
    // The match is case-insensitive and may lie anywhere in the name. Only when it is found is the
    // folder on screen filled again and its first row selected.
    if (shownFolders.match(e.CurrentFolder).hasMatch()) {
        e.view->FillGrid(e.CurrentFolder);
        e.view->SelectFirstRow();
    }
    e.view->refreshFolderTree();
    Q_EMIT statusText(1, e.texts.sb(sbSaved));
    state.ComposeModified = false;
    return true;
}

bool Composer::storeMessage(int account) {
    Engine& e = m_engine;
    // The guard is taken first, so the subject question and every step after it run with
    // MailboxBusy held.
    BusyGuard busy(e.MailboxBusy);
    m_busyTimer.stop();
    state.BusyCount = 0;
    Q_EMIT busyStep(0);
    Q_EMIT statusText(1, e.texts.sb(sbSaving));
    if (state.Subject.isEmpty()) {
        e.prompts.beep();
        if (!e.prompts.confirm(e.texts.mb(mbSubjectBlank))) {
            return false;
        }
    }
    MessageBuilder message;
    if (!BuildOutgoing(message, account)) {
        return false;
    }
    qint64 offset = 0;
    qint64 length = 0;
    // AppendToMailFile has already shown the error it caught, so the user sees that error followed
    // by the general save-error text.
    if (!AppendToMailFile(message, &offset, &length)) {
        e.prompts.beep();
        e.prompts.error(e.texts.mb(mbSaveError));
        return false;
    }

    const bool editing =
        state.EditedMessage >= 0 && state.EditedMessage < e.mailbox.MailItems.size();
    // Which original is replaced: a draft saved again as a draft, or a template saved as a
    // template, only if the user agrees; a draft saved to the outbox always. Every other pairing
    // keeps the original. The old record is marked before the new one is added.
    if (editing) {
        TMailMessageItem& edited = e.mailbox.MailItems[state.EditedMessage];
        if (state.ComposeMode == cmEditDraft && state.SaveTarget == keys::Draft) {
            e.prompts.beep();
            if (e.prompts.confirm(e.texts.mb(mbOverwriteDraft))) {
                edited.F0 = keys::Purge;
            }
        } else if (state.ComposeMode == cmEditDraft && state.SaveTarget == keys::Outbox) {
            edited.F0 = keys::Purge;
        } else if (state.ComposeMode == cmEditTemplate && state.SaveTarget == keys::Template) {
            e.prompts.beep();
            if (e.prompts.confirm(e.texts.mb(mbOverwriteTemplate))) {
                edited.F0 = keys::Purge;
            }
        }
    }
    AddOutgoingEntry(message, account, offset, length);
    return true;
}

void Composer::cancelWaiting() {
    m_busyTimer.stop();
    state.BusyCount = 0;
    Q_EMIT busyStep(0);
}

void Composer::busyTick() {
    // saved() is emitted only when the retried save actually stored the message; a mailbox still
    // busy just keeps the timer running.
    if (SaveMessage()) {
        Q_EMIT saved();
    }
}

bool Composer::BuildOutgoing(MessageBuilder& message, int account) {
    Engine& e = m_engine;
    // `account` is a valid index here because SaveMessage checked it through selectedAccount.
    const TAccount& acc = e.profile.Accounts[account];
    QString html;
    if (!state.HtmlFile.isEmpty()) {
        QString error;
        const std::optional<QString> text = readTextFile(state.HtmlFile, &error);
        if (!text) {
            e.prompts.beep();
            e.prompts.error(error);
            return false;
        }
        html = *text;
    }
    // A redirect answers to the original sender; otherwise the account's Reply-To is used. Either
    // falls back to the chosen From when empty.
    QString replyTo = state.ComposeMode == cmRedirect ? state.From : acc.ReplyTo;
    if (replyTo.isEmpty()) {
        replyTo = state.From;
    }
    // The privacy BCC text is written into state.BCC, so a later save that finds it there does not
    // add it again.
    if (e.profile.PrivacyBccTo && !state.BCC.contains(e.profile.PrivacyBccText)) {
        state.BCC = state.BCC + QLatin1String(", ") + e.profile.PrivacyBccText;
    }
    QString body = state.Body;
    if (e.profile.CompAddSignature) {
        body += QLatin1String("\r\n") + acc.Signature + QLatin1String("\r\n");
    }
    // Fields in the body are expanded only for the outbox; drafts and templates keep them
    // unexpanded.
    if (state.SaveTarget == keys::Outbox) {
        body = ExpandFields(body, state.To, state.From, state.Subject, e.contacts,
                            QDate::currentDate());
    }
    message.clear();
    QString error;
    if (!message.setBodies(body, html, state.Attachments, {}, &error, state.AttachmentNames)) {
        e.prompts.beep();
        e.prompts.error(error);
        return false;
    }
    message.setFrom(state.From);
    message.setReplyTo(replyTo);
    message.setToList(splitRecipients(state.To));
    message.setCCList(splitRecipients(state.CC));
    message.setBCCList(splitRecipients(state.BCC));
    message.setSubject(state.Subject);
    // Priority is clamped to 0 through 2 before the cast, so no other value reaches MailPriority.
    message.setPriority(static_cast<MailPriority>(qBound(0, state.Priority, 2)));
    if (state.ReturnReceipt) {
        message.setReadReceiptTo(state.From);
    }
    message.setCharSet(CharsetFromSetting(e.profile.CharSet));
    if (state.SaveTarget == keys::Outbox) {
        // Made once, here; the record keeps it in `F2`. Servers of large
        // providers refuse mail without one (RFC 5322 section 3.6.4).
        message.setMessageID(MessageBuilder::newMessageId(acc.Address));
    }
    if (!state.InReplyTo.isEmpty()) {
        message.addField("In-Reply-To", state.InReplyTo);
    }
    if (!state.References.isEmpty()) {
        message.addField("References", state.References);
    }
    if (state.ComposeMode == cmRedirect) {
        // Sent again on the original sender's behalf: the Resent fields say
        // by whom (RFC 5322 section 3.6.6), and the send cycle takes the
        // envelope sender from them.
        message.addAddressField("Resent-From", {FromEntryOf(acc)});
        message.addAddressField("Resent-To", splitRecipients(state.To));
        message.addField("Resent-Date", QString::fromLatin1(rfc5322Date(message.Date())));
        message.addField("Resent-Message-ID", MessageBuilder::newMessageId(acc.Address));
    }
    return true;
}

bool Composer::AppendToMailFile(const MessageBuilder& message, qint64* offset, qint64* length) {
    // AppendMessage reports write errors by throwing Error. Here the error is shown and turned
    // into false, and offset and length are left untouched.
    try {
        const EntryLocation where =
            AppendMessage(m_engine.mailFilePath(), message.From(), message.sourceLines());
        *offset = where.offset;
        *length = where.length;
        return true;
    } catch (const Error& err) {
        m_engine.prompts.error(err.message());
        return false;
    }
}

bool Composer::AddOutgoingEntry(const MessageBuilder& message, int account, qint64 offset,
                                qint64 length) {
    Engine& e = m_engine;
    TMailMessageItem r;
    r.F0 = state.SaveTarget;
    r.F1 = state.SaveTarget != keys::Outbox;
    r.F2 = message.MessageID();
    // Only high priority gives 2; low and normal give -1, as StoredMessageRecord does for received
    // mail.
    r.F3 = state.Priority == 2 ? 2 : -1;
    r.F4 = !state.Attachments.isEmpty();
    r.F5 = false;
    r.F6 = e.profile.Accounts[account].Account;
    r.F7 = QString(message.From()).remove(QLatin1Char('"'));
    r.F8 = commaText(message.ToList());
    r.F9 = message.Subject();
    r.F10 = length;
    r.F11 = toDateTimeValue(message.Date().toLocalTime());
    r.F12 = nowValue();
    r.F13 = -1;
    r.F15 = offset;
    r.F16 = true;
    // F16 stays true unless the user, asked because ConfirmSaveSent is set, answers No. Drafts and
    // templates are never asked.
    if (state.SaveTarget == keys::Outbox && e.profile.ConfirmSaveSent) {
        e.prompts.beep();
        r.F16 = e.prompts.confirm(e.texts.mb(mbKeepSentCopy));
    }
    // m_savedRecord is set before the index is written, so it names the new record even when
    // SaveIndex fails.
    m_savedRecord = e.mailbox.addMessage(std::move(r));
    try {
        e.SaveIndex();
    } catch (const Error& err) {
        e.prompts.error(err.message());
        return false;
    }
    // A row is added at once only when the save target is the folder on screen.
    if (state.SaveTarget == e.CurrentFolder) {
        e.view->AddMessageRow(m_savedRecord);
    }
    return true;
}

} // namespace qm
