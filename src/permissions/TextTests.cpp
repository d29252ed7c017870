#include "TextTests.h"

namespace qm::perm {

QString lowerAscii(const QString& text) {
    QString s = text;
    for (QChar& c : s) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return s;
}

QString trimControls(const QString& text) {
    qsizetype b = 0;
    qsizetype e = text.size();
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
            text += QLatin1String("\r\n");
        }
        bodies << text;
    }
    return bodies;
}

bool comesFromMailSystem(const QString& lowerFrom) {
    static const char* const kMarkers[] = {"mailer-daemon", "postmaster@", "sysadmin@",
                                           "servicio-correo@"};
    for (const char* marker : kMarkers) {
        if (lowerFrom.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

} // namespace qm::perm
