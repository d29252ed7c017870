#pragma once

// A message rebuilt with its text bodies only, for deleting the attachments
// of a stored message.

#include <QByteArray>

namespace qm {

class MailMessage;

// `message` without its attachments: every header field but the MIME ones
// kept as it stands, then its text parts (top-level ones and those directly
// inside a top-level multipart), in order: one alone as the body, a plain
// part followed by an HTML part as a multipart/alternative, any other mix
// as a multipart/mixed. Each part is written in UTF-8, quoted-printable
// where needed. CR LF line ends.
QByteArray WithoutAttachments(const MailMessage& message);

} // namespace qm
