// The first messages a process reads may come on several threads at once
// (an import reads a batch in parallel). Each round runs in a fresh child
// process, so the mail library is used for the very first time there, with
// no application object to set it up beforehand.

#include "mailkit/MailMessage.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

using namespace qm;

namespace {

const QByteArray kMessage = "From: Ann <ann@example.org>\r\n"
                            "To: Bob <bob@example.org>\r\n"
                            "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
                            "MIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
                            "\r\n"
                            "--b\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n"
                            "\r\n"
                            "Hallo =C3=BC\r\n"
                            "--b\r\n"
                            "Content-Type: application/pdf; name=\"a.pdf\"\r\n"
                            "Content-Disposition: attachment; filename=\"a.pdf\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "\r\n"
                            "JVBERi0xLjQK\r\n"
                            "--b--\r\n";

// Whether the message was read in full: its structure, text and attachment.
bool readWhole(const MailMessage& m, bool filing) {
    return m.isParsed() && m.isMultipart() && m.Subject() == QStringLiteral("Grüße") &&
           m.topLevelParts().size() == 2 && m.attachments().size() == 1 &&
           m.topLevelParts()[1].kind == MailPart::Kind::Attachment &&
           (filing || (m.attachments()[0].data() == "%PDF-1.4\n" &&
                       m.textParts()[0].text.startsWith(QStringLiteral("Hallo ü"))));
}

} // namespace

TEST(MailKitThreads, FirstMessagesReadOnManyThreadsAtOnceAllParse) {
    constexpr int kRounds = 12;
    constexpr int kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        const int status = test::inChild([] {
            std::atomic<int> failures{0};
            std::barrier start(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    start.arrive_and_wait();
                    for (int i = 0; i < 20; ++i) {
                        const bool filing = (i + t) % 2 == 0;
                        const MailMessage m = filing ? MailMessage::forFiling(kMessage)
                                                     : MailMessage::fromSource(kMessage);
                        if (!readWhole(m, filing)) {
                            ++failures;
                        }
                    }
                });
            }
            for (std::thread& t : threads) {
                t.join();
            }
            _exit(failures == 0 ? 0 : 1);
        });
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
        ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round << ": messages not read";
    }
}
