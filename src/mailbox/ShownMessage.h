#pragma once

// The message loaded into the preview: read from the mail file, parsed,
// its attachments stored in the temp folder for viewing, its preview made,
// a waiting return-receipt request answered. And what the user can do with
// the shown message: save it, save or open its attachments, delete them,
// print it.

#include "MessagePreview.h"

#include "mailkit/MailMessage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class Engine;

// The warning before opening an attachment that could run a program.
inline constexpr char kRunnableWarning[] =
    "\"%1\" may be a program. Open it only if you trust its sender. Open it?";

// One attachment stored in the temp folder.
struct SavedAttachment {
    QString fileName;
    qint64 size = 0;
    QString contentType;
    QString contentId;
    QString path; // in the temp folder
};

// "12 KB" for 1000 bytes and more (bytes div 1000), else "999 B".
QString AttachmentSizeText(qint64 bytes);

// The name an attachment is stored under: its file name, else the letters
// and digits of its content ID, else "noname.dat"; characters file names
// cannot hold become "_" (a trailing "_" that stood for one is dropped) and
// an empty result is "_".
QString AttachmentStoreName(const MailAttachment& attachment);

struct LoadedMessage {
    qsizetype record = -1;
    MailMessage message;
    PreviewContent preview;
    QList<SavedAttachment> attachments;
};

class ShownMessage {
public:
    explicit ShownMessage(Engine& engine) : m_e(engine) {}

    // Loads record `record` for the preview (the mailbox is busy meanwhile
    // and `ShownMessage` is set to it): reads and parses its entry, empties
    // the temp folder and stores the attachments there (unique names),
    // makes the preview, answers a return-receipt request. An entry that
    // cannot be read is told and nothing is returned.
    std::optional<LoadedMessage> load(qsizetype record, bool htmlViewAvailable);

    // "Save Message As": the source as stored to a name ending in ".eml"
    // (exactly, letter case counting), else the shown body as plain text.
    // `htmlShown` tells which body the preview shows. False with the error
    // told when the file cannot be written.
    bool saveAs(const LoadedMessage& shown, bool htmlShown, const QString& path);

    // Writes the attachment named `fileName` of the shown message to
    // `path`. False with the error told when it cannot be written.
    bool saveAttachment(const LoadedMessage& shown, const QString& fileName, const QString& path);

    // The stored files of the attachments named `names`, in the message's
    // order, that may be opened: one that could run a program
    // (looksRunnable) only after the user agrees to `warning` (its "%1" the
    // file's name) all the same.
    QStringList attachmentsToOpen(const LoadedMessage& shown, const QStringList& names,
                                  const QString& warning = QString::fromLatin1(kRunnableWarning));

    // Whether opening a file of this name could run a program (the user is
    // warned first).
    static bool looksExecutable(const QString& fileName);
    // Whether opening the stored attachment could run a program: its name
    // says so, its content does (the desktop opens a file by its content),
    // or the two disagree (a name that promises a picture over a program).
    static bool looksRunnable(const SavedAttachment& attachment);

    // "Delete All": after the user agrees, stores the message again without
    // its attachments as a new entry, points the record at it and compacts
    // the mailbox. When writing fails the record keeps its entry and the
    // error is told. True when the attachments were deleted.
    bool deleteAttachments(const LoadedMessage& shown);

    // The lines printed for a message shown as text: an empty line, From,
    // To (quotes removed), Sent (long date), Subject, a rule of 53 "-",
    // then the preview text.
    QStringList printLines(const LoadedMessage& shown) const;

private:
    Engine& m_e;
};

} // namespace qm
