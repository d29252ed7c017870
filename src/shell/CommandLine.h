#pragma once

// The "-compose" command line: what a new message is to be filled with when
// the program is started, or reached, to write one, usually for a mailto link
// the desktop hands to its mail program.

#include <QMetaType>
#include <QString>

#include <optional>

namespace qm {

// A new message asked for from outside. Address fields hold the addresses as
// the link gives them, several fields of one kind joined with ", ". Every
// field starts empty, so a request names only what it fills: {.to = ...}.
struct ComposeRequest {
    QString to{};
    QString cc{};
    // Blind copies stay blind: they never travel in `cc`, where every
    // recipient would see them.
    QString bcc{};
    QString subject{};
    QString body{}; // line breaks as "\n"
    QString inReplyTo{};

    bool operator==(const ComposeRequest&) const = default;
};

// `text` is the program's arguments joined with single spaces. Without
// "-compose" (in any letter case, anywhere) nothing is asked for. With it, a
// request: empty when there is no "mailto:" link, else filled from the link
// that runs from "mailto:" to the end of the text (or to a " -compose" after
// it), read by RFC 6068: the
// percent-encoded UTF-8 decoded, "to" from the link's path and its "to"
// fields, "cc", "bcc", "subject", "body" and "in-reply-to" (field names in
// any letter case). Every other field ("attach", "from", "reply-to", ...) is
// ignored. Line breaks and other control characters are removed from the
// one-line fields, so a link cannot add header lines of its own.
std::optional<ComposeRequest> ProcessCommandLine(const QString& text);

} // namespace qm

Q_DECLARE_METATYPE(qm::ComposeRequest)
