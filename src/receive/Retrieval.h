#pragma once

// Downloading the mail of one account: POP3, IMAP4 or HTTPMail. Each
// connects (asking for the password when none is stored), skips messages
// already stored or too large, lets the junk engine discard failure notices
// and take verification replies, stores every other message (mail file,
// index record, classification, filters) and deletes it from the server
// unless the account keeps its mail there. Errors are handled inside: the
// status bar says so and `RetrievalFailed` is set.

namespace qm {

class Engine;

void RetrievePop3(Engine& engine, int accountIndex);
void RetrieveImap4(Engine& engine, int accountIndex);
void RetrieveHttpMail(Engine& engine, int accountIndex);

} // namespace qm
