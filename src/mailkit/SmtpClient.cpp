#include "SmtpClient.h"

#include "CurlSession.h"
#include "platform/Error.h"

#include <cstring>

namespace qm {

namespace {

QByteArray bareAddress(const QString& address) {
    QString a = address.trimmed();
    if (a.startsWith(QLatin1Char('<')) && a.endsWith(QLatin1Char('>'))) {
        a = a.mid(1, a.size() - 2).trimmed();
    }
    return a.toUtf8();
}

// RFC 5321 §2.3.8: lines end in CR LF on the wire; a bare LF would also
// slip past the dot-stuffing, which looks for CR LF ".".
QByteArray withCrLf(const QByteArray& source) {
    QByteArray out;
    out.reserve(source.size() + source.size() / 50);
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char c = source.at(i);
        if (c == '\n' && (i == 0 || source.at(i - 1) != '\r')) {
            out.append('\r');
        }
        out.append(c);
    }
    return out;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

SmtpClient::SmtpClient() = default;

SmtpClient::~SmtpClient() = default;

void SmtpClient::open(const MailSettings& settings, bool useEhlo) {
    close();
    m_session = std::make_unique<CurlSession>(CurlProtocol::Smtp, settings, useEhlo);
    CURL* curl = m_session->handle();
    if (useEhlo && !m_mechanism.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, ("AUTH=" + m_mechanism.toUtf8()).constData());
    }
    // curl needs a path: it names this client in EHLO (RFC 5321 §4.1.1.1).
    curl_easy_setopt(curl, CURLOPT_URL, (m_session->baseUrl() + "/localhost").constData());
    try {
        // Connecting, EHLO, STARTTLS and AUTH come before the first command;
        // NOOP (RFC 5321 §4.1.1.9) changes nothing.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        m_session->perform();
    } catch (...) {
        m_session.reset();
        throw;
    }
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
}

void SmtpClient::close() {
    m_session.reset(); // curl_easy_cleanup sends QUIT
}

size_t SmtpClient::readSource(char* buffer, size_t size, size_t count, void* self) {
    auto* s = static_cast<SmtpClient*>(self);
    const size_t n = qMin(size * count, size_t(s->m_source.size() - s->m_sent));
    std::memcpy(buffer, s->m_source.constData() + s->m_sent, n);
    s->m_sent += qsizetype(n);
    return n;
}

void SmtpClient::send(const QString& from, const QStringList& recipients,
                      const QByteArray& source) {
    if (!m_session) {
        throw Error(QStringLiteral("Not connected to the SMTP server."));
    }
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    QList<QByteArray> seen;
    for (const QString& r : recipients) {
        const QByteArray address = bareAddress(r);
        if (address.isEmpty() || seen.contains(address.toLower())) {
            continue;
        }
        seen << address.toLower();
        curl_slist* grown = curl_slist_append(rcpt.get(), ('<' + address + '>').constData());
        if (!grown) {
            throw std::bad_alloc();
        }
        rcpt.release();
        rcpt.reset(grown);
    }
    if (!rcpt) {
        throw Error(QStringLiteral("The message has no recipients."));
    }
    m_source = withCrLf(source);
    m_sent = 0;
    CURL* curl = m_session->handle();
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ('<' + bareAddress(from) + '>').constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &SmtpClient::readSource);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_source.size()));
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    auto reset = [&] {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
        m_source.clear();
    };
    try {
        m_session->perform();
    } catch (...) {
        reset();
        throw;
    }
    reset();
}

} // namespace qm
