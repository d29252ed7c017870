#pragma once

#include "mailkit/SmtpClient.h"

namespace qm::test {

// The mail kit sets libcurl up on first use; done on a worker thread, that
// set-up leaves OpenSSL state the leak checker reports at exit. Opening one
// SMTP session here, on the main thread, does it first.
inline void setUpMailKitOnMainThread(int smtpPort) {
    MailSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = smtpPort;
    SmtpClient first;
    first.open(s, false);
    first.close();
}

} // namespace qm::test
