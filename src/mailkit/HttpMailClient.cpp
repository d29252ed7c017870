/*
 * Speaks HTTPMail over one reused curl session. login() checks the address, sets up the handle and
 * sends a PROPFIND; parseFolders turns the answer into the folder addresses that inbox(), remove()
 * and send() use later. Every call goes through request(), which needs a session, sets method,
 * body, headers and URL on the shared handle, and turns any non-2xx status into an Error. Answers
 * are read as WebDAV XML by namespace URI and local name, so any prefix the server picks works. A
 * failed login leaves no session, so the other calls refuse until a login succeeds.
 */
#include "HttpMailClient.h"

#include "CurlSession.h"
#include "platform/Error.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace qm {

namespace {

// What this program announces to web-mail services.
const char kUserAgent[] = "Mozilla/4.0 (compatible; Clever Internet Suite 6.0)";
// Compared exactly against QXmlStreamReader::namespaceUri(), so each one must match the server's
// URI character for character.
const QString kDav = QStringLiteral("DAV:");
const QString kHttpMail = QStringLiteral("urn:schemas:httpmail:");
const QString kMailHeader = QStringLiteral("urn:schemas:mailheader:");

const QByteArray kFoldersQuery = QByteArrayLiteral(
    "<?xml version=\"1.0\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\">\r\n"
    "<D:prop><hm:inbox/><hm:sentitems/><hm:deleteditems/><hm:drafts/><hm:sendmsg/>"
    "<hm:msgfolderroot/></D:prop>\r\n"
    "</D:propfind>\r\n");

// Servers put the header fields in either namespace; ask for both.
const QByteArray kListQuery = QByteArrayLiteral(
    "<?xml version=\"1.0\"?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:hm=\"urn:schemas:httpmail:\" "
    "xmlns:m=\"urn:schemas:mailheader:\">\r\n"
    "<D:prop><D:isfolder/><D:iscollection/><hm:read/><m:from/><m:subject/><m:date/>"
    "<hm:from/><hm:subject/><hm:date/><D:getcontentlength/></D:prop>\r\n"
    "</D:propfind>\r\n");

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

QString resolved(const QString& base, const QString& reference) {
    return QUrl(base).resolved(QUrl(reference.trimmed())).toString();
}

// Lets two folder addresses that differ only by a trailing slash compare equal.
QString withSlash(QString url) {
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

Error unreadable(const QXmlStreamReader& xml) {
    return Error(QStringLiteral("The HTTPMail server's answer could not be read: %1")
                     .arg(xml.errorString()));
}

// Picks httpmail elements by local name anywhere in the answer. A later element with the same name
// overwrites an earlier one, and msgfolderroot and unknown names are ignored. Only the inbox is
// required; the other addresses may stay empty, and the calls that need them check for that
// themselves.
HttpMailFolders parseFolders(const QByteArray& xmlText, const QString& base) {
    HttpMailFolders f;
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.namespaceUri() != kHttpMail) {
            continue;
        }
        const QString name = xml.name().toString();
        QString* target = name == QLatin1String("inbox")          ? &f.inbox
                          : name == QLatin1String("sentitems")    ? &f.sentItems
                          : name == QLatin1String("deleteditems") ? &f.deletedItems
                          : name == QLatin1String("drafts")       ? &f.drafts
                          : name == QLatin1String("sendmsg")      ? &f.sendMessage
                                                                  : nullptr;
        if (target) {
            *target = resolved(base, xml.readElementText());
        }
    }
    // Checked after the loop, because an XML error also ends the loop by making atEnd() true.
    if (xml.hasError()) {
        throw unreadable(xml);
    }
    if (f.inbox.isEmpty()) {
        throw Error(QStringLiteral("The HTTPMail server did not name an inbox."));
    }
    return f;
}

// Walks the multistatus answer one DAV:response at a time. Properties are gathered into `m`, and
// `m` is committed and reset at each response's end tag, so no values carry over from one response
// into the next.
QList<HttpMailMessage> parseListing(const QByteArray& xmlText, const QString& folder) {
    QList<HttpMailMessage> messages;
    HttpMailMessage m;
    bool isFolder = false;
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView ns = xml.namespaceUri();
        const QString name = xml.name().toString();
        // Handled before the start-element filter below, whose continue would otherwise skip end
        // tags.
        if (xml.isEndElement() && ns == kDav && name == QLatin1String("response")) {
            if (!isFolder && !m.url.isEmpty() && withSlash(m.url) != withSlash(folder)) {
                messages << m;
            }
            m = HttpMailMessage();
            isFolder = false;
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const bool dav = ns == kDav;
        const bool header = ns == kHttpMail || ns == kMailHeader;
        if (dav && name == QLatin1String("href")) {
            m.url = resolved(folder, xml.readElementText());
        } else if (dav &&
                   (name == QLatin1String("isfolder") || name == QLatin1String("iscollection"))) {
            // Either property reading "1" marks a collection, and the OR keeps a later "0" from
            // undoing an earlier "1".
            isFolder = isFolder || xml.readElementText().trimmed() == QLatin1String("1");
        } else if (dav && name == QLatin1String("getcontentlength")) {
            // Text that is not a number gives 0, because toLongLong returns 0 when it fails.
            m.size = xml.readElementText().trimmed().toLongLong();
        } else if (ns == kHttpMail && name == QLatin1String("read")) {
            m.read = xml.readElementText().trimmed() == QLatin1String("1");
        } else if (header && (name == QLatin1String("from") || name == QLatin1String("subject") ||
                              name == QLatin1String("date"))) {
            // The same field is asked for in both namespaces. The first non-empty value wins, and
            // an empty one leaves the field open for the other namespace.
            QString& field = name == QLatin1String("from")      ? m.from
                             : name == QLatin1String("subject") ? m.subject
                                                                : m.date;
            const QString text = xml.readElementText();
            if (field.isEmpty()) {
                field = text; // a property the server lacks comes back empty
            }
        }
    }
    if (xml.hasError()) {
        throw unreadable(xml);
    }
    return messages;
}

} // namespace

HttpMailClient::HttpMailClient() = default;

HttpMailClient::~HttpMailClient() = default;

void HttpMailClient::requireLogin() const {
    if (!m_session) {
        throw Error(QStringLiteral("Not logged in to the HTTPMail server."));
    }
}

void HttpMailClient::login(const QString& serviceUrl, const QString& user,
                           const QString& password) {
    // Cleared first, so a login that fails at any point below leaves the client logged out and
    // with no folders.
    m_session.reset();
    m_folders = HttpMailFolders();
    const QUrl url(serviceUrl.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw Error(
            QStringLiteral("The HTTPMail address \"%1\" is not a web address.").arg(serviceUrl));
    }
    MailSettings s;
    s.host = url.host();
    // When the address has no port, the scheme's default is used: 443 for https, 80 for http.
    s.port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    s.userName = user;
    s.password = password;
    s.timeoutSeconds = m_timeoutSeconds;
    s.certificate = m_certificate;
    m_session = std::make_unique<CurlSession>(CurlProtocol::Http, s);
    CURL* curl = m_session->handle();
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    // Curl may use any authentication scheme it supports and may follow up to five redirects,
    // keeping a POST as a POST after 301, 302 and 303.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    try {
        const QByteArray answer = request("PROPFIND", url.toString(),
                                          {"Depth: 0", "Content-Type: text/xml; charset=utf-8"},
                                          kFoldersQuery, QStringLiteral("Logging in"));
        m_folders = parseFolders(answer, url.toString());
    } catch (...) {
        m_session.reset();
        throw;
    }
}

// Sends one request and returns the body of a 2xx answer. A null `body` means the request has no
// body, and `doing` starts the error text, as in "Sending the message failed: …".
QByteArray HttpMailClient::request(const char* method, const QString& url,
                                   const QList<QByteArray>& headers, const QByteArray& body,
                                   const QString& doing) {
    requireLogin();
    CURL* curl = m_session->handle();
    const QByteArray verb(method);
    // Switching back to GET also drops the POSTFIELDS left over from an earlier request on this
    // reused handle.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L); // forgets the previous request's body
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST,
                     verb == "GET" || verb == "POST" ? nullptr : method);
    if (!body.isNull()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        // Curl keeps this pointer without copying the data, and `body` outlives perform() because
        // both happen within this call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    }
    std::unique_ptr<curl_slist, SlistDeleter> list;
    QList<QByteArray> all = headers;
    all << QByteArrayLiteral("Expect:"); // no 100-continue round trip before large bodies
    for (const QByteArray& h : all) {
        // If the append fails, `list` still owns the headers added so far and frees them when the
        // exception unwinds.
        curl_slist* grown = curl_slist_append(list.get(), h.constData());
        if (!grown) {
            throw std::bad_alloc();
        }
        // On a non-empty list, curl_slist_append returns the same head pointer. Calling reset()
        // with that pointer while still owning it would free the list, so ownership is released
        // first.
        list.release();
        list.reset(grown);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(curl, CURLOPT_URL, QUrl(url).toEncoded().constData());
    try {
        m_session->perform();
    } catch (...) {
        // The header list is freed when this function returns, so the handle is cleared here and
        // never keeps a pointer to freed memory.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        throw;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Any 2xx status counts as success, for example 207 Multi-Status from a PROPFIND.
    if (status / 100 == 2) {
        return m_session->body();
    }
    QString statusText = QString::number(status);
    // The last status line wins, which matters after a redirect or an authentication challenge.
    // For example, "HTTP/1.1 404 Not Found" gives "404 Not Found".
    for (const QByteArray& line : m_session->replyLines()) {
        if (line.startsWith("HTTP/")) {
            statusText = m_session->withoutCredentials(line.mid(line.indexOf(' ') + 1).trimmed());
        }
    }
    if (status == 401) {
        // curl reports success for a refused login; only the status tells.
        throw Error(QStringLiteral("Login failed: the server answered %1.").arg(statusText));
    }
    throw Error(QStringLiteral("%1 failed: the server answered %2.").arg(doing, statusText));
}

QList<HttpMailMessage> HttpMailClient::inbox() {
    requireLogin();
    // Depth 1 asks for the inbox's members; parseListing then drops the inbox's own entry.
    const QByteArray answer =
        request("PROPFIND", m_folders.inbox, {"Depth: 1", "Content-Type: text/xml; charset=utf-8"},
                kListQuery, QStringLiteral("Listing the inbox"));
    return parseListing(answer, m_folders.inbox);
}

QByteArray HttpMailClient::retrieve(const QString& url) {
    requireLogin();
    // The larger limit applies only to this GET and is set back to the default on both the success
    // and the failure path.
    m_session->setBodyLimit(m_messageLimit);
    try {
        QByteArray source = request("GET", url, {"Accept: message/rfc822", "Translate: f"},
                                    QByteArray(), QStringLiteral("Downloading the message"));
        m_session->setBodyLimit(kDefaultDownloadLimit);
        return source;
    } catch (...) {
        m_session->setBodyLimit(kDefaultDownloadLimit);
        throw;
    }
}

void HttpMailClient::remove(const QString& url) {
    requireLogin();
    if (m_folders.deletedItems.isEmpty()) {
        throw Error(QStringLiteral("The HTTPMail server named no deleted-items folder."));
    }
    // RFC 4918 §9.9: the Destination names the new member, under the same name.
    const QByteArray path = QUrl(url).path(QUrl::FullyEncoded).toUtf8();
    // The last path segment, still percent-encoded, is the member name. For example,
    // "/u/Inbox/a%20b.EML" gives "a%20b.EML", which is then appended to the encoded deleted-items
    // address.
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const QByteArray destination = QUrl(withSlash(m_folders.deletedItems)).toEncoded() + name;
    request("MOVE", url, {"Destination: " + destination, "Allow-Rename: t"}, QByteArray(),
            QStringLiteral("Deleting the message"));
}

void HttpMailClient::send(const QString& from, const QStringList& recipients,
                          const QByteArray& source) {
    requireLogin();
    if (m_folders.sendMessage.isEmpty()) {
        throw Error(QStringLiteral("The HTTPMail server named no address for sending."));
    }
    // The envelope goes first, in SMTP's words, then an empty line and the
    // message.
    QByteArray body = "MAIL FROM:<" + from.trimmed().toUtf8() + ">\r\n";
    QList<QByteArray> seen;
    for (const QString& r : recipients) {
        const QByteArray address = r.trimmed().toUtf8();
        // Blank entries are skipped, and duplicates are found case-insensitively: "B@y" after
        // "b@y" is dropped, and the first spelling is the one sent.
        if (!address.isEmpty() && !seen.contains(address.toLower())) {
            seen << address.toLower();
            body += "RCPT TO:<" + address + ">\r\n";
        }
    }
    if (seen.isEmpty()) {
        throw Error(QStringLiteral("The message has no recipients."));
    }
    body += "\r\n" + source;
    request("POST", m_folders.sendMessage, {"Content-Type: message/rfc822"}, body,
            QStringLiteral("Sending the message"));
}

} // namespace qm
