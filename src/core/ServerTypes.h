#pragma once

// The server types an account can have, what each one fills in when it is
// chosen, and which protocol its mail is received with. Every part of the
// program that dispatches on an account's `ServerType` asks here, so that a
// type never means one protocol to the check-mail cycle and another to the
// sending or the account test.

#include <QString>

#include <array>

namespace qm {

class TAccount;

// The entries of the server type list, in list order; an account stores
// the entry's text in `ServerType` and its position in `ServerIndex`.
enum ServerTypeIndex : int {
    stPop3 = 0,
    stImap4 = 1,
    stHttp = 2,
    stGMail = 3,
    stHotMail = 4,
};
inline constexpr int kServerTypeCount = 5;

// "POP3", "IMAP4", "HTTP", "GMail", "HotMail" for the positions above; empty
// for any other position.
QString serverTypeName(int index);
// The position of `name` (exact comparison), -1 when it is none of them.
int serverTypeIndex(const QString& name);

enum class ReceivingProtocol { None, Pop3, Imap4, HttpMail };

// How mail of an account with `serverType` (exact comparison) and receiving
// `port` is received. "GMail" accounts made by earlier versions hold the
// provider's POP3 settings (port 995) and keep receiving with POP3; every
// other "GMail" account receives with IMAP4. An unknown type receives
// nothing.
ReceivingProtocol receivingProtocolFor(const QString& serverType, int port);
ReceivingProtocol receivingProtocolFor(const TAccount& account);

// The ready-made hosts of the "GMail" entry, and the service address the
// "HotMail" entry keeps for accounts that still name it.
inline constexpr char kGMailImapHost[] = "imap.gmail.com";
inline constexpr int kGMailImapPort = 993;
inline constexpr int kGMailPop3Port = 995; // accounts of earlier versions
inline constexpr char kGMailSmtpHost[] = "smtp.gmail.com";
inline constexpr int kGMailSmtpPort = 465;
inline constexpr char kHotMailService[] = "https://services.msn.com/svcs/hotmail/httpmail.asp";

// What choosing a server type fills in.
struct ServerPreset {
    QString server;
    int port = 110;
    bool portEditable = true;
    bool useTLS = false;
    bool sendingEnabled = true; // the "Sending Mail" page is used
    QString smtpServer;
    int smtpPort = 25;
    bool smtpLogin = false;
    bool smtpUseTLS = false;
};
// The preset of list position `index` (that of "POP3" for an unknown one).
ServerPreset serverPreset(int index);

} // namespace qm
