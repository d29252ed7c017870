/*
 * Text helpers for the permission checks: case folding limited to ASCII, trimming of blanks and
 * control characters, and gathering a message's top-level text bodies. Delivery reports from mail
 * systems are recognised by the sender's local part together with either a null Return-Path or a
 * report part found at any depth.
 */
#include "TextTests.h"

#include "Address.h"

namespace qm::perm {

QString lowerAscii(const QString& text) {
    QString s = text;
    for (QChar& c : s) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            // Adds 32 to the code unit. Letters outside ASCII, such as É, keep their case.
            c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return s;
}

QString trimControls(const QString& text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    // Every code unit up to 0x20 counts as blank, including space, tab, CR, LF and NUL.
    while (b < e && text[b].unicode() <= 0x20) {
        ++b;
    }
    while (e > b && text[e - 1].unicode() <= 0x20) {
        --e;
    }
    return text.mid(b, e - b);
}

QStringList directTextBodies(const MailMessage& message) {
    QStringList bodies;
    for (const MailPart& part : message.topLevelParts()) {
        if (part.kind != MailPart::Kind::Text) {
            continue;
        }
        QString text;
        for (const QString& line : part.lines()) {
            text += line;
            // The last line gets CR LF too, so the lines "a" and "b" give "a\r\nb\r\n".
            text += QLatin1String("\r\n");
        }
        bodies << text;
    }
    return bodies;
}

namespace {

bool hasReportPart(const MailPart& part) {
    // The stored content type is compared exactly, and sub-parts are searched at any depth.
    if (part.contentType == QLatin1String("multipart/report") ||
        part.contentType == QLatin1String("message/delivery-status")) {
        return true;
    }
    for (const MailPart& sub : part.subParts) {
        if (hasReportPart(sub)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool hasNullReturnPath(const MailMessage& message) {
    if (!message.hasHeader("Return-Path")) {
        return false;
    }
    QString path = message.header("Return-Path");
    // Only spaces are removed, so "< >" also counts as null.
    path.remove(QLatin1Char(' '));
    return path == QLatin1String("<>");
}

bool isDeliveryReport(const MailMessage& message) {
    const QString address = ExtractAddress(lowerAscii(message.From())).trimmed();
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // Without an @, the whole address is the local part.
    const QString local = at < 0 ? address : address.left(at);
    static const char* const kSystems[] = {"mailer-daemon", "postmaster", "sysadmin",
                                           "servicio-correo"};
    bool system = false;
    for (const char* name : kSystems) {
        // The comparison is exact after ASCII lower-casing, so "MAILER-DAEMON" matches.
        system = system || local == QLatin1String(name);
    }
    if (!system) {
        return false;
    }
    // The header tests run before any walk through the parts.
    if (hasNullReturnPath(message) ||
        lowerAscii(message.header("Content-Type")).trimmed().startsWith(
            QLatin1String("multipart/report"))) {
        return true;
    }
    for (const MailPart& part : message.topLevelParts()) {
        if (hasReportPart(part)) {
            return true;
        }
    }
    return false;
}

} // namespace qm::perm
