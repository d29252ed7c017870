#pragma once

// A profile folder with a mailbox written the way the mail program writes
// one, for the repair to work on; and the check that it still loads.

#include "boxmend/RepairFiles.h"

#include "core/Engine.h"
#include "mailkit/MailMessage.h"
#include "store/MailFile.h"
#include "store/MailboxIndex.h"
#include "store/Profile.h"

#include "support/PrivateRuntime.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>

namespace qm::test {

// The source lines of a small message.
inline QList<QByteArray> messageLines(const QString& id, const QString& subject,
                                      const QList<QByteArray>& body = {"Hello."},
                                      const QByteArray& to = "me@home.net") {
    QList<QByteArray> lines{"From: Sender <sender@example.org>", "To: " + to,
                            "Subject: " + subject.toUtf8(),
                            "Date: Mon, 05 Feb 2024 10:00:00 +0000"};
    if (!id.isEmpty()) {
        lines << "Message-ID: " + id.toUtf8();
    }
    lines << QByteArray();
    lines << body;
    return lines;
}

class RepairBox {
public:
    explicit RepairBox(QString mailboxName = QStringLiteral("mailbox"))
        : name(std::move(mailboxName)) {}

    TempFolder dir;
    Folders folders = profileFoldersIn(dir.path());
    QString name;
    TtwMailBox index;

    QString folder() const { return folders.profileDir(); }
    boxmend::RepairFiles files() const { return boxmend::RepairFiles::of(folder(), name); }

    // Appends a message to the mail file as the mail program stores it.
    EntryLocation append(const QString& id, const QString& subject,
                         const QList<QByteArray>& body = {"Hello."}) {
        return AppendMessage(files().mailFile, QStringLiteral("Sender <sender@example.org>"),
                             messageLines(id, subject, body));
    }

    // Adds a record of the old index.
    TMailMessageItem& record(const QString& id, const QString& folderKey, bool read = false,
                             EntryLocation at = {}) {
        TMailMessageItem r;
        r.F0 = folderKey;
        r.F1 = read;
        r.F2 = id;
        r.F15 = at.offset;
        r.F10 = at.length;
        index.addMessage(r);
        return index.MailItems[index.MailItems.size() - 1];
    }

    void save() { stream::SaveToFile(index, files().index); }

    // The files of the mailbox as they are now, byte for byte.
    QMap<QString, QByteArray> snapshot() const {
        return {{files().index, readAll(files().index)},
                {files().mailFile, readAll(files().mailFile)}};
    }

    // Loads the mailbox the way the mail program does at start-up and
    // returns the subjects of the messages its records read, checking that
    // each record's identity is its message's Message-ID.
    QStringList subjectsAsLoaded() const {
        ScriptedPrompts prompts;
        Engine engine(folders, prompts);
        engine.profile.Mailbox = name;
        engine.LoadMailbox();
        QStringList subjects;
        for (const TMailMessageItem& r : engine.mailbox.MailItems) {
            const MailMessage m =
                MailMessage::fromLines(ReadMessage(files().mailFile, r.F15, r.F10));
            EXPECT_EQ(m.MessageID(), r.F2) << "a record reads another record's message";
            subjects << m.Subject();
        }
        EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
        return subjects;
    }

    TtwMailBox loadIndex() const {
        TtwMailBox loaded;
        stream::LoadFromFile(loaded, files().index);
        return loaded;
    }
};

} // namespace qm::test
