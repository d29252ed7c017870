// The certificate question of a CurlSession: a connection that fails
// verification is probed again to read the chain, the user decides, and a
// Yes pins the accepted key (see CertificateCheck.h).
#include "CurlSession.h"

#include "CertificateCheck.h"
#include "platform/Error.h"

namespace qm {

void CurlSession::pinKey(const QByteArray& pin) {
    // The user's Yes replaces the chain of trust: the key itself is checked.
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(m_curl, CURLOPT_PINNEDPUBLICKEY, pin.constData());
    m_pinned = true;
}

void CurlSession::settleCertificate() {
    const QString curlReason = QString::fromUtf8(m_error);
    const QList<QSslCertificate> chain = probeChain();
    if (chain.isEmpty()) {
        throw Error(QStringLiteral("The server's certificate could not be verified, and it could "
                                   "not be read to ask about it.\n%1")
                        .arg(curlReason));
    }
    const QByteArray pin = publicKeyPin(chain.first());
    if (AcceptedCertificates::pinFor(m_settings.host, m_settings.port) == pin) {
        pinKey(pin);
        return;
    }
    QString problems = certificateProblems(chain, m_settings.host);
    if (problems.isEmpty() && m_pinned) {
        // The server replaced the accepted certificate by one that verifies.
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_curl, CURLOPT_PINNEDPUBLICKEY, nullptr);
        m_pinned = false;
        return;
    }
    if (problems.isEmpty()) {
        problems = curlReason;
    }
    if (!askAboutCertificate(m_settings, chain, problems)) {
        throw Error(QStringLiteral("The server's certificate was not accepted.\n") + problems);
    }
    pinKey(pin);
}

QList<QSslCertificate> CurlSession::probeChain() const {
    // A second connection that only shakes hands, verifying nothing and
    // sending no credentials, to read the chain the server presents.
    QList<QSslCertificate> chain;
    CURL* probe = curl_easy_init();
    if (!probe) {
        return chain;
    }
    applyCommonOptions(probe);
    char* url = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &url);
    curl_easy_setopt(probe, CURLOPT_URL, url ? url : baseUrl().constData());
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(probe, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_perform(probe);
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CERTINFO, &info) == CURLE_OK && info) {
        for (int i = 0; i < info->num_of_certs; ++i) {
            for (curl_slist* item = info->certinfo[i]; item; item = item->next) {
                const QByteArray field(item->data);
                if (field.startsWith("Cert:")) {
                    chain << QSslCertificate::fromData(field.mid(5), QSsl::Pem);
                }
            }
        }
    }
    curl_easy_cleanup(probe);
    return chain;
}

} // namespace qm
