#pragma once

// The program's one conversion of a message body from HTML to plain text,
// and the two neutralisers applied to HTML before it is shown.

#include <QString>

namespace qm {

// Plain text from an HTML (or plain) body: style, script and comment blocks
// and tags are dropped, line-break tags become CR LF, the common character
// entities are decoded, tabs go, runs of spaces shrink to one, blank-line
// runs to one blank line, and leading blanks are cut. The result always
// begins with CR LF. Text in angle brackets holding an "@" after a leading
// letter (an address such as "<bob@example.org>") is kept.
QString HtmlToText(const QString& text);

// Removes every script element, from "<script" up to the nearest
// "</script>" (any letter case).
QString StripScripts(const QString& html);

// Keeps images from loading: every "src=" (any letter case) becomes "srcx=".
QString BlockImages(const QString& html);

} // namespace qm
