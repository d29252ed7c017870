/*
 * Maps positions in the server type list to their names and back, and derives from a type the
 * receiving protocol and the preset settings. kNames holds the names in list order, so
 * serverTypeName and serverTypeIndex undo each other for positions 0 to 4. receivingProtocolFor
 * goes through serverTypeIndex, so a name that matches no entry exactly, such as "pop3", receives
 * with None.
 */
#include "ServerTypes.h"

#include "store/Profile.h"

namespace qm {

namespace {

// Indexed by ServerTypeIndex, so the names must stay in the enum's order.
const std::array<const char*, kServerTypeCount> kNames = {"POP3", "IMAP4", "HTTP", "GMail",
                                                          "HotMail"};

} // namespace

QString serverTypeName(int index) {
    // Rejecting negatives here keeps the cast to size_t below from wrapping.
    if (index < 0 || index >= kServerTypeCount) {
        return QString();
    }
    return QString::fromLatin1(kNames[static_cast<size_t>(index)]);
}

int serverTypeIndex(const QString& name) {
    for (int i = 0; i < kServerTypeCount; ++i) {
        if (name == QLatin1String(kNames[static_cast<size_t>(i)])) {
            return i;
        }
    }
    return -1;
}

ReceivingProtocol receivingProtocolFor(const QString& serverType, int port) {
    switch (serverTypeIndex(serverType)) {
    case stPop3:
        return ReceivingProtocol::Pop3;
    case stImap4:
        return ReceivingProtocol::Imap4;
    case stGMail:
        // Only the port tells the two GMail kinds apart: 995 gives Pop3, any other port, such as
        // 993, gives Imap4.
        return port == kGMailPop3Port ? ReceivingProtocol::Pop3 : ReceivingProtocol::Imap4;
    case stHttp:
    case stHotMail:
        return ReceivingProtocol::HttpMail;
    default:
        return ReceivingProtocol::None;
    }
}

ReceivingProtocol receivingProtocolFor(const TAccount& account) {
    return receivingProtocolFor(account.ServerType, account.Port);
}

ServerPreset serverPreset(int index) {
    // Starts from ServerPreset's defaults (port 110, editable, no TLS, SMTP on port 25); POP3 and
    // unknown positions change none of them.
    ServerPreset p;
    switch (index) {
    case stImap4:
        p.port = 143;
        break;
    case stHttp:
        p.portEditable = false;
        p.sendingEnabled = false;
        break;
    case stGMail:
        p.server = QString::fromLatin1(kGMailImapHost);
        p.port = kGMailImapPort;
        p.useTLS = true;
        p.smtpServer = QString::fromLatin1(kGMailSmtpHost);
        p.smtpPort = kGMailSmtpPort;
        p.smtpLogin = true;
        p.smtpUseTLS = true;
        break;
    case stHotMail:
        p.server = QString::fromLatin1(kHotMailService);
        p.portEditable = false;
        p.sendingEnabled = false;
        break;
    default:
        break;
    }
    return p;
}

} // namespace qm
