#pragma once

// The Test of the account setup dialog: logs in to the receiving server with
// the settings as they stand in the dialog, and tells the user whether that
// worked. Nothing of the account is stored or changed.

#include "core/AccountForm.h"

namespace qm {

class Engine;
class LanguageFile;

enum class AccountCheckResult {
    Configured, // logged in: "Account configured properly."
    Failed,     // the server or the connection failed; its message was shown
    NotTried,   // the type cannot be tested (told why), or a test is running
};

// What the dialog says about the protection of an account's connections.
struct ConnectionTexts {
    QString tls;          // after a Test: TLS from the first byte
    QString startTls;     // after a Test: encrypted with STARTTLS
    QString plainOffered; // after a Test: not encrypted, though the server offers STARTTLS
    QString plain;        // after a Test: not encrypted, and the server offers nothing
    QString warning;      // beside an unticked "Use TLS": what travels unprotected
};

// Those texts in `language` (its "account setup" section); the dialog reads
// them with its other texts. An empty file gives the English ones.
ConnectionTexts connectionTexts(const LanguageFile& language);

// Logs in with `login` by the protocol its server type and port receive
// with (POP3, IMAP4 or HTTPMail), on the worker, within 15 seconds of
// silence from the server. A certificate that does not verify is asked
// about ("Do you wish to proceed?") once per test. A "HotMail" account is
// not tried: the note that its service is gone is shown instead. The
// result is told to the user (information or error box) and returned; a
// login that worked is told with the protection the connection had, and,
// for an account without TLS, whether the server offers encryption.
AccountCheckResult TestAccountLogin(Engine& engine, const ReceivingLogin& login,
                                    const ConnectionTexts& texts);

// True while a test runs (events are dispatched while it waits).
bool accountTestRunning();

} // namespace qm
