#pragma once

// What the preview of a message shows: which of its bodies, as text or as
// HTML, made safe as the profile asks, and the texts of the header panel.
// The window only puts the result on the screen.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

class MailMessage;
class TtwProfile;

// The body the preview, the view window and "Save Message As" show.
struct PickedBody {
    QStringList lines;      // the chosen text part's lines (empty without a text part)
    bool htmlFound = false; // HTML was wished and the chosen part is HTML
};

// Walks the top-level parts in order (a multipart's direct parts too,
// nothing deeper, attachments skipped) and stops at the first HTML part
// when `wantHtml`, else at the first plain one; when the wished kind is
// absent, the last text part looked at is taken.
PickedBody PickBody(const MailMessage& message, bool wantHtml);

struct PreviewContent {
    // Header panel: the sender's display name (quotes removed, ", "
    // spacing, cut before "<", trimmed), the subject and the date ("c").
    QString from;
    QString subject;
    QString date;
    bool hasAttachments = false;
    // For held mail: what the account's trusted server found out about the
    // sender, "<server>: dmarc=fail spf=softfail"; empty when it said nothing.
    QString senderCheck;

    bool showHtml = false;
    // With showHtml: the HTML body with images and scripts neutralised as
    // the profile asks (and scripts always when they may not run); inline
    // images keep their "cid:" names, which the HTML view serves from the
    // message.
    QString html;
    // What the HTML view may do: fetch remote content (pictures, styles,
    // fonts) and run scripts. Both need the profile's leave (images, and
    // scripts, not blocked) and a trusted sender (MayLoadRemoteContent).
    bool loadRemote = false;
    bool runScripts = false;
    // Pictures are shown (inline ones at least): the profile does not
    // block images.
    bool showImages = false;
    // Remote content the profile allows is held back for the sender's or
    // the folder's sake: the view may offer to load it.
    bool remoteHeld = false;
    // Without: the text, lines joined with "\n" (converted from HTML when
    // the profile strips HTML).
    QString text;
};

// The preview of `message` under `profile`; HTML is shown only when the
// profile asks for it, the message has it and `htmlViewAvailable`.
// `trustedSender`: the message may reach the network when shown
// (MayLoadRemoteContent).
PreviewContent BuildPreview(const MailMessage& message, const TtwProfile& profile,
                            bool htmlViewAvailable, bool trustedSender);

} // namespace qm
