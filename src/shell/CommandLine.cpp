#include "CommandLine.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

namespace qm {

namespace {

const QLatin1String kComposeSwitch("-compose");
const QLatin1String kComposeSwitchAfterLink(" -compose");
const QLatin1String kMailtoScheme("mailto:");

// A header field's value holds one line: a line break (or any other control
// character) there would start a header line the link's author chose.
QString oneLine(const QString& value) {
    QString line;
    line.reserve(value.size());
    for (const QChar c : value) {
        if (c.category() != QChar::Other_Control) {
            line += c;
        }
    }
    return line.trimmed();
}

// The body keeps its lines; RFC 6068 writes them as "%0D%0A".
QString bodyText(QString value) {
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    value.remove(QChar(0));
    return value;
}

void appendAddresses(QString& field, const QString& value) {
    const QString addresses = oneLine(value);
    if (addresses.isEmpty()) {
        return;
    }
    if (!field.isEmpty()) {
        field += QLatin1String(", ");
    }
    field += addresses;
}

ComposeRequest fromMailto(const QString& link) {
    ComposeRequest request;
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid()) {
        return request;
    }
    appendAddresses(request.to, url.path(QUrl::FullyDecoded));

    bool hasSubject = false;
    bool hasBody = false;
    bool hasInReplyTo = false;
    const QUrlQuery query(url);
    // Field names are case-insensitive (RFC 6068 section 2); of a one-value
    // field given twice the first counts.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString field = name.toLower();
        if (field == QLatin1String("to")) {
            appendAddresses(request.to, value);
        } else if (field == QLatin1String("cc")) {
            appendAddresses(request.cc, value);
        } else if (field == QLatin1String("bcc")) {
            appendAddresses(request.bcc, value);
        } else if (field == QLatin1String("subject") && !std::exchange(hasSubject, true)) {
            request.subject = oneLine(value);
        } else if (field == QLatin1String("body") && !std::exchange(hasBody, true)) {
            request.body = bodyText(value);
        } else if (field == QLatin1String("in-reply-to") && !std::exchange(hasInReplyTo, true)) {
            request.inReplyTo = oneLine(value);
        }
        // Any other field is left out: "attach" would send a local file the
        // user never chose, "from", "sender" and "reply-to" would put words
        // in the user's mouth.
    }
    return request;
}

} // namespace

std::optional<ComposeRequest> ProcessCommandLine(const QString& text) {
    if (!text.contains(kComposeSwitch, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const qsizetype link = text.indexOf(kMailtoScheme, 0, Qt::CaseInsensitive);
    if (link < 0) {
        return ComposeRequest{};
    }
    // The link runs to the end of the text, or to the switch when that was
    // given after it.
    qsizetype end = text.indexOf(kComposeSwitchAfterLink, link, Qt::CaseInsensitive);
    if (end < 0) {
        end = text.size();
    }
    return fromMailto(text.mid(link, end - link).trimmed());
}

} // namespace qm
