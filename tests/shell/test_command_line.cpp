// Command lines as the desktop and the user give them, read into the new
// message they ask for.

#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <QList>

#include <optional>

using namespace qm;

namespace {

// Renders a result as one line for failure output. An absent result prints "nothing", which keeps
// it apart from an empty ComposeRequest, where every field prints as empty brackets.
std::string describe(const std::optional<ComposeRequest>& r) {
    if (!r) {
        return "nothing";
    }
    // The six fields appear in a fixed order, each in brackets, so empty values and stray leading
    // or trailing spaces show in the output.
    return QStringLiteral("to=[%1] cc=[%2] bcc=[%3] subject=[%4] body=[%5] in-reply-to=[%6]")
        .arg(r->to, r->cc, r->bcc, r->subject, r->body, r->inReplyTo)
        .toStdString();
}

// One row of the table. `what` names the row in the failure output. An `expected` of std::nullopt
// means the command line must give no request at all, which is not the same as ComposeRequest{},
// an empty new message.
struct Case {
    const char* what;
    QString commandLine;
    std::optional<ComposeRequest> expected;
};

QString operator""_q(const char16_t* text, size_t size) {
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(size));
}

} // namespace

TEST(CommandLine, ReadsMailtoLinks) {
    // The trailing space makes `compose + link` read as two words, the switch and then the link.
    const QString compose = u"-compose "_q;
    // Together the rows require these rules. -compose is needed, in any case and in any place.
    // Field names match in any case. Extra to and cc values join the address part with ", ", while
    // the address part keeps its own comma. The first subject wins. CR and LF are dropped from
    // header fields, but CRLF in the body becomes "\n". Unknown fields, attach and from are
    // ignored. A lone '%' or a raw space stays as it is.
    const QList<Case> cases = {
        {"no -compose: a bare link does nothing", u"mailto:chris@example.com"_q, std::nullopt},
        {"no arguments at all", QString(), std::nullopt},
        {"-compose alone: an empty message", u"-compose"_q, ComposeRequest{}},
        {"-compose in upper case", u"-COMPOSE mailto:chris@example.com"_q,
         ComposeRequest{.to = u"chris@example.com"_q}},
        {"-compose after the link", u"mailto:chris@example.com -Compose"_q,
         ComposeRequest{.to = u"chris@example.com"_q}},
        {"a plain address", compose + u"mailto:chris@example.com"_q,
         ComposeRequest{.to = u"chris@example.com"_q}},
        {"scheme in upper case", compose + u"MAILTO:chris@example.com"_q,
         ComposeRequest{.to = u"chris@example.com"_q}},
        {"subject", compose + u"mailto:infobot@example.com?subject=current-issue"_q,
         ComposeRequest{.to = u"infobot@example.com"_q, .subject = u"current-issue"_q}},
        {"cc and body", compose + u"mailto:joe@example.com?cc=bob@example.com&body=hello"_q,
         ComposeRequest{
             .to = u"joe@example.com"_q, .cc = u"bob@example.com"_q, .body = u"hello"_q}},
        {"to as a field only",
         compose + u"mailto:?to=joe@example.com&cc=bob@example.com&body=hello"_q,
         ComposeRequest{
             .to = u"joe@example.com"_q, .cc = u"bob@example.com"_q, .body = u"hello"_q}},
        {"percent sign in the address", compose + u"mailto:gorby%25kremvax@example.com"_q,
         ComposeRequest{.to = u"gorby%kremvax@example.com"_q}},
        {"quoted local part", compose + u"mailto:%22not%40me%22@example.org"_q,
         ComposeRequest{.to = u"\"not@me\"@example.org"_q}},
        {"UTF-8 subject", compose + u"mailto:user@example.org?subject=caf%C3%A9"_q,
         ComposeRequest{.to = u"user@example.org"_q, .subject = u"caf\u00E9"_q}},
        {"%20 and a plus in the subject",
         compose + u"mailto:a@example.org?subject=Hello%20there+again"_q,
         ComposeRequest{.to = u"a@example.org"_q, .subject = u"Hello there+again"_q}},
        {"encoded & and = inside a value",
         compose + u"mailto:a@example.org?subject=Tom%26Jerry%3Dfun&body=x"_q,
         ComposeRequest{.to = u"a@example.org"_q, .subject = u"Tom&Jerry=fun"_q, .body = u"x"_q}},
        {"the description's example", u"-compose mailto:someone?subject=Hi&body=Text"_q,
         ComposeRequest{.to = u"someone"_q, .subject = u"Hi"_q, .body = u"Text"_q}},
        {"bcc goes to the blind copies only",
         compose + u"mailto:a@example.org?bcc=hidden@example.org"_q,
         ComposeRequest{.to = u"a@example.org"_q, .bcc = u"hidden@example.org"_q}},
        {"several recipients, field names in any case",
         compose + u"mailto:a@example.org,b@example.org?TO=c@example.org&"
                   "to=d@example.org&Cc=e@example.org&cc=f@example.org"_q,
         ComposeRequest{.to = u"a@example.org,b@example.org, c@example.org, d@example.org"_q,
                        .cc = u"e@example.org, f@example.org"_q}},
        {"attach, from and unknown fields are ignored",
         compose + u"mailto:a@example.org?attach=/home/u/.ssh/id_rsa&from=boss@example.org&"
                   "Sender=x@example.org&reply-to=evil@example.org&x-mailer=Fake&subject=ok"_q,
         ComposeRequest{.to = u"a@example.org"_q, .subject = u"ok"_q}},
        {"line breaks cannot add header lines",
         compose + u"mailto:a@example.org%0D%0ABcc:%20spy@example.org?"
                   "subject=Hi%0D%0ABcc:%20spy@example.org&"
                   "in-reply-to=%3C1@example.org%3E%0ABcc:x"_q,
         ComposeRequest{.to = u"a@example.orgBcc: spy@example.org"_q,
                        .subject = u"HiBcc: spy@example.org"_q,
                        .inReplyTo = u"<1@example.org>Bcc:x"_q}},
        {"the body keeps its lines",
         compose + u"mailto:a@example.org?body=line%201%0D%0Aline%202%0D%0A%0D%0Aend"_q,
         ComposeRequest{.to = u"a@example.org"_q, .body = u"line 1\nline 2\n\nend"_q}},
        {"in-reply-to",
         compose + u"mailto:list@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E"_q,
         ComposeRequest{.to = u"list@example.org"_q,
                        .inReplyTo = u"<3469A91.D10AF4C@example.com>"_q}},
        {"a second subject does not replace the first",
         compose + u"mailto:a@example.org?subject=first&subject=second"_q,
         ComposeRequest{.to = u"a@example.org"_q, .subject = u"first"_q}},
        {"spaces the desktop did not encode", compose + u"mailto:a@example.org?subject=two words"_q,
         ComposeRequest{.to = u"a@example.org"_q, .subject = u"two words"_q}},
        {"a stray percent sign", compose + u"mailto:a@example.org?subject=100%"_q,
         ComposeRequest{.to = u"a@example.org"_q, .subject = u"100%"_q}},
    };
    // EXPECT_EQ rather than ASSERT_EQ, so the loop runs every row and reports each failing row,
    // not only the first.
    for (const Case& c : cases) {
        // The whole command line is passed as one string, including any -compose switch.
        const std::optional<ComposeRequest> got = ProcessCommandLine(c.commandLine);
        // Compares through ComposeRequest's operator==, so every field must match, including the
        // empty ones.
        EXPECT_EQ(got, c.expected) << c.what << "\n  got      " << describe(got) << "\n  expected "
                                   << describe(c.expected);
    }
}
