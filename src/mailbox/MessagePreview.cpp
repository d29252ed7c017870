/*
 * Chooses which body of a message the preview shows and builds everything the preview window needs
 * to display it. PickBody walks the message's parts with a BodyWalk, which remembers the last text
 * part seen and stops once a part of the wished kind turns up. BuildPreview fills the header texts
 * and then takes one of two paths. On the HTML path it sets what the view may load or run from the
 * profile and `trustedSender`, and cleans the HTML to match. On the text path it returns the body
 * as plain text, converted from HTML when the profile asks.
 */
#include "MessagePreview.h"

#include "core/HtmlToText.h"
#include "mailkit/AddressList.h"
#include "mailkit/MailMessage.h"
#include "platform/DateTime.h"
#include "store/Profile.h"

namespace qm {

namespace {

// A loose test: any content type containing "html" anywhere, in any case, counts, so "text/HTML;
// charset=utf-8" is HTML and every other text part is plain.
bool isHtmlType(const QString& contentType) {
    return contentType.contains(QLatin1String("html"), Qt::CaseInsensitive);
}

// `candidate` is overwritten by each text part looked at. When the walk stops early it is
// therefore the part of the wished kind; when the walk runs out, it is the last text part seen.
struct BodyWalk {
    bool wantHtml;
    bool htmlFound = false;
    bool plainFound = false;
    const MailPart* candidate = nullptr;

    bool done() const { return wantHtml ? htmlFound : plainFound; }
    void look(const MailPart& part) {
        candidate = &part;
        (isHtmlType(part.contentType) ? htmlFound : plainFound) = true;
    }
};

QString joined(const QStringList& lines, const QString& separator) {
    return lines.join(separator);
}

} // namespace

PickedBody PickBody(const MailMessage& message, bool wantHtml) {
    BodyWalk walk{wantHtml};
    for (const MailPart& part : message.topLevelParts()) {
        if (part.kind == MailPart::Kind::Text) {
            walk.look(part);
        } else if (part.kind == MailPart::Kind::Multipart) {
            for (const MailPart& sub : part.subParts) {
                if (sub.kind == MailPart::Kind::Text) {
                    walk.look(sub);
                    if (walk.done()) {
                        break;
                    }
                }
            }
        }
        if (walk.done()) {
            break;
        }
    }
    PickedBody picked;
    if (walk.candidate != nullptr) {
        picked.lines = walk.candidate->lines();
        // False whenever HTML was not wished, or when the fallback candidate is plain.
        // BuildPreview relies on this to leave the HTML path.
        picked.htmlFound = wantHtml && isHtmlType(walk.candidate->contentType);
    }
    return picked;
}

PreviewContent BuildPreview(const MailMessage& message, const TtwProfile& profile,
                            bool htmlViewAvailable, bool trustedSender) {
    PreviewContent p;
    p.from = DisplayPart(CleanAddressText(message.From())).trimmed();
    p.subject = message.Subject();
    const QDateTime sent = message.Date();
    if (sent.isValid()) {
        p.date = formatDateTime(QStringLiteral("c"), toDateTimeValue(sent.toLocalTime()));
    }
    p.hasAttachments = message.hasAttachments();

    // HTML is wished only when the profile asks for it and an HTML view exists; otherwise PickBody
    // looks for a plain part.
    const bool wantHtml = profile.MsgViewHTML && htmlViewAvailable;
    const PickedBody body = PickBody(message, wantHtml);
    if (wantHtml && body.htmlFound) {
        p.showHtml = true;
        p.loadRemote = trustedSender && !profile.MsgBlockImages;
        p.runScripts = p.loadRemote && !profile.MsgBlockScripts;
        // Held back only when the sender is untrusted but the profile would allow images, so the
        // view has something it may offer to load.
        p.remoteHeld = !trustedSender && !profile.MsgBlockImages;
        p.showImages = !profile.MsgBlockImages;
        QString html = joined(body.lines, QStringLiteral("\r\n"));
        if (profile.MsgBlockImages) {
            html = BlockImages(html);
        }
        // Scripts are stripped whenever they may not run, including when images are allowed but
        // the sender is untrusted.
        if (!p.runScripts) {
            html = StripScripts(html);
        }
        p.html = html;
        return p;
    }
    QString text = joined(body.lines, QStringLiteral("\n"));
    if (profile.MsgStripHTML) {
        // The conversion runs on the chosen body whatever its type, and is fed CRLF-joined lines.
        // Its line breaks are then brought back to the "\n" of the unconverted text.
        text = HtmlToText(joined(body.lines, QStringLiteral("\r\n")));
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    p.text = text;
    return p;
}

} // namespace qm
