/*
 * Loads one mail-file entry into a LoadedMessage and carries out the user's actions on that
 * message. load reads and parses the entry, refills the preview folder with the attachments under
 * safe, unique names, builds the preview and, for junk-folder records, the sender findings. The
 * later calls (attachmentsToOpen, saveAs, saveAttachment, deleteAttachments, printLines) all work
 * from that LoadedMessage and the stored attachment paths it carries. Before an attachment is
 * opened it is judged runnable by its name and by its sniffed content. Read and write errors
 * caught here are reported through the engine's prompts.
 */
#include "ShownMessage.h"

#include "MailboxOperations.h"

#include "core/Engine.h"
#include "core/HtmlToText.h"
#include "mailkit/AddressList.h"
#include "mailkit/MessageRebuild.h"
#include "permissions/Classifier.h"
#include "permissions/SenderAuthentication.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/PrivateFiles.h"
#include "send/Receipts.h"
#include "store/MailFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

namespace qm {

namespace {

// Indexes into the engine's message and caption texts, used by deleteAttachments and printLines.
enum Text { mbDeleteAttachments = 10, capFrom = 4, capTo = 5, capSubject = 6, capSent = 8 };

// Characters no file name may hold on any system the files may travel to.
bool forbiddenInName(QChar c) {
    // Control characters below 0x20, DEL, and the nine characters listed, so "a:b?.txt" holds two
    // forbidden characters.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"\\/:*?\"<>|").contains(c);
}

// `name` in `folder`, or "name (2).ext", "name (3).ext" … when taken.
QString uniquePath(const QString& folder, const QString& name) {
    // The folder is joined by plain concatenation, so it must end with a separator.
    QString path = folder + name;
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Each retry puts the counter between the complete base name and the last suffix, so a taken
    // "a.tar.gz" is tried again as "a.tar (2).gz", then "a.tar (3).gz".
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = folder + QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    }
    return path;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // A short write, with fewer bytes written than given, counts as failure just like a failed
    // open or commit, and the path and reason go into *error.
    if (!openPrivate(file) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString AttachmentSizeText(qint64 bytes) {
    // Decimal kilobytes, truncated: 1999 bytes gives "1 KB", and 999 gives "999 B".
    return bytes >= 1000 ? QStringLiteral("%1 KB").arg(bytes / 1000)
                         : QStringLiteral("%1 B").arg(bytes);
}

QString AttachmentStoreName(const MailAttachment& attachment) {
    QString name = attachment.fileName();
    if (name.isEmpty()) {
        // Only letters and digits of the content ID survive, so "<img1@x>" gives "img1x".
        for (const QChar c : attachment.contentId()) {
            if (c.isLetterOrNumber()) {
                name += c;
            }
        }
    }
    if (name.isEmpty()) {
        name = QStringLiteral("noname.dat");
    }
    // Noted before the replacement below, so that "report?" becomes "report" rather than
    // "report_", while a name that really ends in '_' keeps it.
    const bool lastForbidden = forbiddenInName(name.back());
    for (QChar& c : name) {
        if (forbiddenInName(c)) {
            c = QLatin1Char('_');
        }
    }
    if (lastForbidden) {
        name.chop(1);
    }
    // Covers a name made only of dots, and one emptied by the chop: "?" becomes "_", is then
    // chopped to "", and ends up as "_".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QStringLiteral("_");
    }
    return name;
}

std::optional<LoadedMessage> ShownMessage::load(qsizetype record, bool htmlViewAvailable) {
    // An out-of-range record returns nothing before ShownMessage or the busy state is touched.
    if (record < 0 || record >= m_e.mailbox.MailItems.size()) {
        return std::nullopt;
    }
    BusyGuard busy(m_e.MailboxBusy);
    // Set before reading, and reset to -1 on the error path, so a failed load never leaves a
    // record marked as shown.
    m_e.ShownMessage = record;
    // Copied rather than referenced, so the values below stay valid even if MailItems changes
    // during the calls that follow.
    const TMailMessageItem r = m_e.mailbox.MailItems[record];
    LoadedMessage shown;
    shown.record = record;
    try {
        shown.message = MailMessage::fromLines(ReadMessage(m_e.mailFilePath(), r.F15, r.F10));
    } catch (const Error& e) {
        m_e.ShownMessage = -1;
        m_e.prompts.error(e.message());
        return std::nullopt;
    }

    const QString folder = m_e.folders.previewDir();
    // Emptied even when this message has no attachments, so the previous message's files never
    // stay behind.
    QDir(folder).removeRecursively();
    const QList<MailAttachment>& parts = shown.message.attachments();
    // If the private folder cannot be made, the message is shown with an empty attachment list.
    if (!parts.isEmpty() && makePrivateFolder(folder)) {
        for (const MailAttachment& part : parts) {
            // Two attachments that share a stored name both survive: the second one gets " (2)"
            // added before its suffix.
            const QString path = uniquePath(folder, AttachmentStoreName(part));
            QString error;
            if (writeFile(path, part.data(), &error)) { // a file that cannot be made is left out
                shown.attachments.append({QFileInfo(path).fileName(), part.size(),
                                          part.contentType(), part.contentId(), path});
            }
        }
    }
    shown.preview = BuildPreview(shown.message, m_e.profile, htmlViewAvailable,
                                 MayLoadRemoteContent(m_e, r.F0, shown.message));
    // Only mail held in the junk folder gets the sender findings in its preview.
    if (r.F0 == keys::Junk) {
        shown.preview.senderCheck = HeldSenderFindings(m_e, r.F6, shown.message);
    }
    AnswerReceiptRequest(m_e, record, shown.message);
    return shown;
}

QStringList ShownMessage::attachmentsToOpen(const LoadedMessage& shown, const QStringList& names,
                                            const QString& warning) {
    QStringList paths;
    for (const SavedAttachment& a : shown.attachments) {
        if (!names.contains(a.fileName)) {
            continue;
        }
        if (looksRunnable(a) &&
            !m_e.prompts.confirmRisky(QString(warning).replace(QLatin1String("%1"), a.fileName))) {
            continue;
        }
        paths << a.path;
    }
    return paths;
}

bool ShownMessage::saveAs(const LoadedMessage& shown, bool htmlShown, const QString& path) {
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".eml"))) {
        // The message as it arrived: without the three empty lines the mail
        // file puts after every entry, each line ended by CR LF.
        QList<QByteArray> lines = shown.message.sourceLines();
        // Only empty lines are dropped, and at most three of them, so blank lines beyond those
        // three stay in the saved file.
        for (int i = 0; i < 3 && !lines.isEmpty() && lines.last().isEmpty(); ++i) {
            lines.removeLast();
        }
        for (const QByteArray& line : std::as_const(lines)) {
            bytes += line + "\r\n";
        }
    } else {
        // Any other extension writes the chosen body, its lines joined with CR LF and run through
        // HtmlToText, encoded as UTF-8.
        const PickedBody body = PickBody(shown.message, htmlShown);
        bytes = HtmlToText(body.lines.join(QLatin1String("\r\n"))).toUtf8();
    }
    QString error;
    if (!writeFile(path, bytes, &error)) {
        m_e.prompts.error(error);
        return false;
    }
    return true;
}

bool ShownMessage::saveAttachment(const LoadedMessage& shown, const QString& fileName,
                                  const QString& path) {
    // The first attachment with that name is saved, copied from its stored file in the preview
    // folder. When no attachment has that name the result is false and nothing is told.
    for (const SavedAttachment& a : shown.attachments) {
        if (a.fileName != fileName) {
            continue;
        }
        QFile stored(a.path);
        QString error;
        if (!stored.open(QIODevice::ReadOnly)) {
            m_e.prompts.error(
                QStringLiteral("Cannot read file \"%1\". %2").arg(a.path, stored.errorString()));
            return false;
        }
        if (!writeFile(path, stored.readAll(), &error)) {
            m_e.prompts.error(error);
            return false;
        }
        return true;
    }
    return false;
}

namespace {

// Types the desktop runs (or installs, or opens as a program) rather than
// shows.
bool isRunnableType(const QMimeType& type) {
    // inherits also matches subtypes, so a type derived from any entry in the list counts as well.
    for (const char* runnable :
         {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
          "application/x-desktop", "application/x-ms-dos-executable", "application/x-msdownload",
          "application/x-msi", "application/x-ms-shortcut", "application/x-java-archive",
          "application/x-perl", "application/x-ruby", "text/x-python",
          "application/vnd.debian.binary-package", "application/x-rpm",
          "application/vnd.appimage"}) {
        if (type.inherits(QLatin1String(runnable))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ShownMessage::looksExecutable(const QString& fileName) {
    static const QStringList kRunnable = {
        "exe", "com", "bat", "cmd", "scr",  "pif",      "vbs",  "vbe", "js",  "jse",
        "wsf", "wsh", "msi", "msp", "jar",  "sh",       "bash", "zsh", "csh", "py",
        "pl",  "rb",  "php", "ps1", "psm1", "reg",      "lnk",  "hta", "cpl", "desktop",
        "run", "bin", "apk", "deb", "rpm",  "appimage", "elf",  "so",  "dll", "command"};
    // The lower-cased suffix is checked against the list first ("Setup.EXE" matches); otherwise
    // the MIME type guessed from the extension alone decides.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (kRunnable.contains(suffix)) {
        return true;
    }
    return isRunnableType(QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

bool ShownMessage::looksRunnable(const SavedAttachment& attachment) {
    if (looksExecutable(attachment.fileName)) {
        return true;
    }
    // The desktop opens a file by what it holds, whatever its name says.
    const QMimeDatabase types;
    // MatchContent sniffs the bytes of the stored file, not its name.
    const QMimeType content = types.mimeTypeForFile(attachment.path, QMimeDatabase::MatchContent);
    if (isRunnableType(content)) {
        return true;
    }
    // A name that promises one kind of file over content of another is a
    // disguise (or a damaged file): either way the user decides.
    const QMimeType named =
        types.mimeTypeForFile(attachment.fileName, QMimeDatabase::MatchExtension);
    // No mismatch can be judged when either type is unknown (the default type) or the file is
    // empty.
    if (named.isDefault() || content.isDefault() ||
        content.name() == QLatin1String("application/x-zerosize")) {
        return false;
    }
    // A type related to the other in either direction passes, so "photo.jpg" holding JPEG data is
    // not flagged, while "photo.jpg" holding a ZIP archive is.
    return !content.inherits(named.name()) && !named.inherits(content.name());
}

bool ShownMessage::deleteAttachments(const LoadedMessage& shown) {
    const qsizetype record = shown.record;
    // Refused while the mailbox is busy, or when the record index no longer exists.
    if (m_e.MailboxBusy || record < 0 || record >= m_e.mailbox.MailItems.size()) {
        return false;
    }
    m_e.prompts.beep();
    if (!m_e.prompts.confirm(m_e.texts.mb(mbDeleteAttachments))) {
        return false;
    }
    const QByteArray rebuilt = WithoutAttachments(shown.message);
    EntryLocation at;
    try {
        // The stripped message is appended as a new entry; the old entry is not touched here.
        at = AppendMessage(m_e.mailFilePath(), shown.message.From(), splitLines(rebuilt));
    } catch (const Error& e) {
        m_e.prompts.error(e.message()); // the record keeps its entry
        return false;
    }
    // The record changes only after the append has succeeded; it is pointed at the new entry's
    // offset and length.
    TMailMessageItem& r = m_e.mailbox.MailItems[record];
    r.F4 = false;
    r.F10 = at.length;
    r.F15 = at.offset;
    // A failed index save is reported but does not roll anything back: the in-memory record
    // already points at the new entry, and the compaction still runs.
    try {
        m_e.SaveIndex();
    } catch (const Error& e) {
        m_e.prompts.error(e.message());
    }
    MailboxOperations(m_e).CompactMailbox(false);
    return true;
}

QStringList ShownMessage::printLines(const LoadedMessage& shown) const {
    const MailMessage& m = shown.message;
    const QDateTime sent = m.Date();
    // A missing or invalid Date header gives an empty Sent line.
    const QString date = sent.isValid()
                             ? formatDateTime(QStringLiteral("dddd, mmmm d, yyyy hh:mm AM/PM"),
                                              toDateTimeValue(sent.toLocalTime()))
                             : QString();
    const auto field = [this](int caption) { return m_e.texts.cap(caption) + QLatin1String(": "); };
    QStringList lines{QString(),
                      field(capFrom) + m.From(),
                      field(capTo) + commaText(m.ToList()).remove(QLatin1Char('"')),
                      field(capSent) + date,
                      field(capSubject) + m.Subject(),
                      QString(53, QLatin1Char('-'))};
    // An HTML preview is converted to text and its CR LF endings turned into LF, so the split
    // below gives one printed line per text line.
    const QString text =
        shown.preview.showHtml
            ? HtmlToText(shown.preview.html).replace(QLatin1String("\r\n"), QLatin1String("\n"))
            : shown.preview.text;
    lines += text.split(QLatin1Char('\n'));
    return lines;
}

} // namespace qm
