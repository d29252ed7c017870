#include "SmtpClient.h"

#include "AddressList.h"
#include "CurlSession.h"
#include "platform/Error.h"

#include <cstring>

namespace qm {

namespace {

QString bareAddress(const QString& address) {
    QString a = address.trimmed();
    if (a.startsWith(QLatin1Char('<')) && a.endsWith(QLatin1Char('>'))) {
        a = a.mid(1, a.size() - 2).trimmed();
    }
    return a;
}

// A reply line's code: "250-SMTPUTF8" gives 250; 0 when it has none.
int replyCode(const QByteArray& line) {
    if (line.size() < 3) {
        return 0;
    }
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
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
    readCapabilities();
}

void SmtpClient::readCapabilities() {
    // The keywords of the EHLO answer, "250-KEYWORD params" or "250 KEYWORD".
    bool utf8 = false;
    bool eightBit = false;
    for (const QByteArray& line : m_session->replyLines()) {
        if (replyCode(line) != 250 || line.size() < 5) {
            continue;
        }
        const QByteArray keyword = line.mid(4).trimmed().split(' ').value(0).toUpper();
        utf8 = utf8 || keyword == "SMTPUTF8";
        eightBit = eightBit || keyword == "8BITMIME";
    }
    m_smtpUtf8 = utf8;
    m_8bitMime = eightBit;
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
    // Nothing but a valid address reaches a command line: anything else
    // could end the command early or add one (and no server takes it).
    const auto checked = [this](const QString& text) {
        const QString address = bareAddress(text);
        if (!isValidAddress(address)) {
            throw SmtpRefusal(
                QStringLiteral("\"%1\" is not a valid e-mail address; the message was not sent.")
                    .arg(address));
        }
        if (needsSmtpUtf8(address) && !m_smtpUtf8) {
            throw SmtpRefusal(QStringLiteral("The address \"%1\" has characters beyond ASCII "
                                             "and the server does not accept such addresses "
                                             "(SMTPUTF8); the message was not sent.")
                                  .arg(address));
        }
        return envelopeAddress(address).toUtf8();
    };
    const QByteArray sender = checked(from);
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    QList<QByteArray> seen;
    for (const QString& r : recipients) {
        if (bareAddress(r).isEmpty()) {
            continue;
        }
        const QByteArray address = checked(r);
        if (seen.contains(address.toLower())) {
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
        throw SmtpRefusal(QStringLiteral("The message has no recipients."));
    }
    CURL* curl = m_session->handle();
    if (!m_session->connectionAlive()) {
        // curl closes the connection after a refused message; open it again
        // here, so that a failure to do so is told as one of the connection.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        try {
            m_session->perform();
        } catch (...) {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
            curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
            throw;
        }
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
        readCapabilities();
    }
    m_source = withCrLf(source);
    m_sent = 0;
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ('<' + sender + '>').constData());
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
    } catch (const Error& e) {
        reset();
        // On a connection that was open, the replies of this transfer are
        // those to MAIL, RCPT and DATA (and QUIT's 221): a 5xx among them
        // refuses this message only. A new greeting means curl had to
        // connect again, and the failure may be the connection's.
        bool permanent = false;
        for (const QByteArray& line : m_session->replyLines()) {
            const int code = replyCode(line);
            if (code == 220) {
                permanent = false;
                break;
            }
            permanent = permanent || (code >= 500 && code < 600);
        }
        if (permanent) {
            throw SmtpRefusal(e.message());
        }
        throw;
    } catch (...) {
        reset();
        throw;
    }
    reset();
}

} // namespace qm
