#pragma once

// Return receipts: the short message that tells a sender his message was
// read, sent through the account the message came in by.

#include <QString>

namespace qm {

class Engine;
class MailMessage;

// Sends "Your message has been received and read." to the addresses of
// `receiptTo`, with the subject "Return Receipt: " + `subject`, through
// the first account named `accountName`. Does nothing when another
// transmission is under way, when `receiptTo` holds no e-mail address or
// when no account has that name. The receipt has a Message-ID and says
// "Auto-Submitted: auto-replied" (RFC 3834). Connection failures are told
// as for every outgoing connection; a failed transmission is not.
void SendReturnReceipt(Engine& engine, const QString& receiptTo, const QString& subject,
                       const QString& accountName);

// When the message of record `position` is shown: a receipt requested
// when it arrived is sent at once (automatic, when it goes back to the
// sender: ReceiptGoesBackToTheSender) or after the user agrees (ask, and
// automatic otherwise); either way the request is then answered and never
// raised again. Mail in Junk, or from a sender not on the accepted list,
// gets no receipt and no question: a stranger asking for one only wants to
// learn that the address reads its mail.
void AnswerReceiptRequest(Engine& engine, qsizetype position, const MailMessage& message);

// True when the message asks for its receipt at exactly one address and
// that address is its Return-Path (RFC 8098 section 2.1): local part
// compared exactly, domain without regard to case.
bool ReceiptGoesBackToTheSender(const MailMessage& message);

} // namespace qm
