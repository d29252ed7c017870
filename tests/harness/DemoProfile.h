#pragma once

// A demo of the program that a newcomer can look at: a program folder of
// its own holding a copy of the program, its guide and a profile whose
// account reads mail from the harness's servers on 127.0.0.1, with a
// mailbox that has several folders' worth of sample mail (HTML, inline
// pictures, attachments, accents, CJK, emoji) and a permission list.

#include <QString>

namespace qm::test {

class TestServers;

struct DemoSetup {
    QString programFolder; // ends with "/"
    QString user;          // the account's login at the servers
    QString password;
};

// Starts dovecot and the SMTP server on `servers`, puts the demo's new mail
// on them, and makes the program folder `folder` (created when missing)
// with a copy of the program file `program` and the guide of `helpFolder`.
// `extraRecords` more messages are added to the Inbox (for a large folder).
DemoSetup makeDemo(TestServers& servers, const QString& folder, const QString& program,
                   const QString& helpFolder, int extraRecords = 0);

} // namespace qm::test
