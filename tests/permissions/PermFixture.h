#pragma once

// An engine over a temporary profile folder, with one account, and helpers
// that build messages the way a retrieval receives them.

#include "core/Engine.h"
#include "mailkit/MailMessage.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>

#include <cctype>
#include <memory>
#include <string>

namespace qm::test {

struct PermFixture {
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> e;

    PermFixture() {
        e = std::make_unique<Engine>(qm::test::profileFoldersIn(dir.path()), prompts);
        TAccount& account = e->profile.Accounts.append();
        account.Name = QStringLiteral("Pat Doe");
        account.Address = QStringLiteral("pat@home.example");
    }

    TPermItem& allow(TtwPermType kind, const QString& d1) {
        TPermItem& item = e->permissions.Items.append();
        item.T1 = kind;
        item.D1 = d1;
        return item;
    }
    // A pending entry whose notice has gone out.
    void notified(const QString& d1) { allow(ptPending, d1).B1 = true; }
    qsizetype count(TtwPermType kind) const {
        qsizetype n = 0;
        for (const TPermItem& item : e->permissions.Items) {
            n += item.T1 == kind ? 1 : 0;
        }
        return n;
    }
};

// A header value: as is when ASCII, else an RFC 2047 word in UTF-8.
inline QByteArray headerValue(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return "=?utf-8?B?" + utf8.toBase64() + "?=";
        }
    }
    return utf8;
}

// A one-part text/plain message (an HTML part when `html`), with `fields`
// (whole header lines, each ending in CR LF) after the Subject.
inline MailMessage textMessage(const QString& from, const QString& subject, const QString& body,
                               const QString& to = QStringLiteral("pat@home.example"),
                               bool html = false, const QByteArray& fields = {}) {
    QByteArray s = "From: " + headerValue(from) + "\r\nTo: " + headerValue(to) +
                   "\r\nSubject: " + headerValue(subject) + "\r\n" + fields +
                   "MIME-Version: 1.0\r\nContent-Type: " + (html ? "text/html" : "text/plain") +
                   "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + body.toUtf8();
    return MailMessage::fromSource(s);
}

// A table row's name as a test name: letters and digits, "_" for the rest.
inline std::string rowName(const char* name) {
    std::string s(name);
    for (char& c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return s;
}

inline MailMessage messageFile(const QString& name) {
    return MailMessage::fromSource(readAll(QStringLiteral(QM_PERM_DATA "/") + name));
}

} // namespace qm::test
