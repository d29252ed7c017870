// Which body the preview shows for each shape of message, and what the
// HTML view is given.
#include "mailbox/MessagePreview.h"

#include "mailkit/MailMessage.h"
#include "store/Profile.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

// The display name is quoted because it holds a comma; the header panel must show it unquoted as
// "Doe, Ann".
const QByteArray kHead = "From: \"Doe, Ann\" <ann@example.org>\r\nTo: pat@home.example\r\n"
                         "Subject: Plans\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\n"
                         "MIME-Version: 1.0\r\n";

// Builds one body part with a UTF-8 text type, ready to stand alone or sit inside a multipart.
QByteArray part(const char* type, const QByteArray& body) {
    return QByteArray("Content-Type: ") + type + "; charset=utf-8\r\n\r\n" + body + "\r\n";
}

// Opens each part with its "--boundary" line and ends with the closing "--boundary--" line, so
// parts can nest by passing one multipart as a part of another.
QByteArray multipart(const char* subtype, const char* boundary, const QList<QByteArray>& parts) {
    QByteArray out =
        QByteArray("Content-Type: multipart/") + subtype + "; boundary=" + boundary + "\r\n\r\n";
    for (const QByteArray& p : parts) {
        out += QByteArray("--") + boundary + "\r\n" + p;
    }
    return out + "--" + boundary + "--\r\n";
}

const QByteArray kPlain = part("text/plain", "plain words");
const QByteArray kHtml = part("text/html", "<p>html <b>words</b></p>");
const QByteArray kAttachment = "Content-Type: application/pdf\r\nContent-Disposition: attachment; "
                               "filename=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                               "JVBERi0=\r\n";

// `available` is passed to BuildPreview as whether an HTML view can be shown. `showsHtml` selects
// whether `shown` is compared with the HTML or the text.
struct Shape {
    const char* name;
    QByteArray body; // everything after kHead
    bool viewHtml;
    bool stripHtml;
    bool available;
    bool showsHtml;
    const char* shown; // what the text or HTML holds
};

// HTML is shown only when wished and a view is available; part order inside the alternative does
// not change the choice. Stripping turns the <p> into a leading newline, so "\nhtml words" is
// expected. An alternative nested two levels down yields empty text.
const Shape kShapes[] = {
    {"plain only, HTML wished", kPlain, true, false, true, false, "plain words"},
    {"alternative, HTML wished", multipart("alternative", "b1", {kPlain, kHtml}), true, false, true,
     true, "<p>html <b>words</b></p>"},
    {"alternative, HTML not wished", multipart("alternative", "b1", {kHtml, kPlain}), false, false,
     true, false, "plain words"},
    {"alternative, no web view", multipart("alternative", "b1", {kPlain, kHtml}), true, false,
     false, false, "plain words"},
    {"HTML only, not wished, stripped", kHtml, false, true, true, false, "\nhtml words"},
    {"HTML only, not wished, kept", kHtml, false, false, true, false, "<p>html <b>words</b></p>"},
    {"plain part stripped as well", part("text/plain", "a <b>bold</b> word"), false, true, true,
     false, "\na bold word"},
    {"mixed around an alternative",
     multipart("mixed", "m1", {multipart("alternative", "b1", {kPlain, kHtml}), kAttachment}), true,
     false, true, true, "<p>html <b>words</b></p>"},
    {"parts nested two deep are not looked at",
     multipart("mixed", "m1",
               {multipart("mixed", "m2", {multipart("alternative", "b1", {kPlain, kHtml})})}),
     true, false, true, false, ""},
    {"no text part", multipart("mixed", "m1", {kAttachment}), true, false, true, false, ""},
    {"HTML wished but absent takes the last text looked at",
     multipart("mixed", "m1", {part("text/plain", "first"), part("text/plain", "second")}), true,
     false, true, false, "second"},
};

class PreviewShape : public ::testing::TestWithParam<Shape> {};

TEST_P(PreviewShape, ChoosesTheBodyTheProfileAsksFor) {
    const Shape& s = GetParam();
    TtwProfile profile;
    profile.MsgViewHTML = s.viewHtml;
    profile.MsgStripHTML = s.stripHtml;
    profile.MsgBlockImages = false;
    profile.MsgBlockScripts = false;
    // Every shape is built with a trusted sender, so only the profile's switches decide what is
    // shown.
    const PreviewContent p =
        BuildPreview(MailMessage::fromSource(kHead + s.body), profile, s.available, true);
    EXPECT_EQ(p.showHtml, s.showsHtml);
    EXPECT_EQ(s.showsHtml ? p.html : p.text, QString::fromUtf8(s.shown));
    // The header panel is filled whatever the body.
    EXPECT_EQ(p.from, QStringLiteral("Doe, Ann"));
    EXPECT_EQ(p.subject, QStringLiteral("Plans"));
    EXPECT_FALSE(p.date.isEmpty());
}

// Same name cleaning as the layout rows, because test names may only hold letters, digits and '_'.
INSTANTIATE_TEST_SUITE_P(Rows, PreviewShape, ::testing::ValuesIn(kShapes), [](const auto& row) {
    std::string n(row.param.name);
    for (char& c : n) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return n;
});

TEST(Preview, HtmlIsNeutralisedAndKeepsItsInlineNames) {
    const QByteArray html = part("text/html", "<img SRC=\"cid:logo@x\"><script>alert(1)</script>"
                                              "<p>hi</p>");
    const QByteArray image = "Content-Type: image/png\r\nContent-ID: <logo@x>\r\n"
                             "Content-Disposition: inline\r\nContent-Transfer-Encoding: base64\r\n"
                             "\r\niVBORw0KGgo=\r\n";
    const MailMessage m =
        MailMessage::fromSource(kHead + multipart("related", "r1", {html, image}));
    TtwProfile profile;
    profile.MsgViewHTML = true;
    profile.MsgBlockImages = true;
    profile.MsgBlockScripts = true;
    const PreviewContent p = BuildPreview(m, profile, true, true);
    ASSERT_TRUE(p.showHtml);
    // Blocking images renames SRC to a lowercase srcx attribute, which keeps the inline name in
    // the text, and the script element is removed with its content.
    EXPECT_EQ(p.html, QStringLiteral("<img srcx=\"cid:logo@x\"><p>hi</p>"));
    // The inline image part counts as an attachment.
    EXPECT_TRUE(p.hasAttachments);
}

// Remote content and scripts need both the profile's leave and a trusted
// sender; a stranger's mail keeps its inline pictures but never runs a
// script, and the view may offer its remote content when the profile
// would allow it.
TEST(Preview, RemoteContentAndScriptsNeedATrustedSender) {
    struct Row {
        bool trusted, blockImages, blockScripts;
        bool loadRemote, runScripts, remoteHeld;
    };
    // Rows read trusted, block images, block scripts, then the expected load, run and held values.
    // A stranger with nothing blocked gets nothing loaded but remoteHeld set. Once images are
    // blocked, nothing is held, because the profile would refuse it anyway.
    const Row rows[] = {
        {true, false, false, true, true, false},  {true, false, true, true, false, false},
        {true, true, false, false, false, false}, {false, false, false, false, false, true},
        {false, false, true, false, false, true}, {false, true, false, false, false, false},
    };
    const MailMessage m = MailMessage::fromSource(
        kHead + part("text/html", "<img src=\"cid:a@x\"><script>go()</script><p>hi</p>"));
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.trusted << r.blockImages << r.blockScripts);
        TtwProfile profile;
        profile.MsgViewHTML = true;
        profile.MsgBlockImages = r.blockImages;
        profile.MsgBlockScripts = r.blockScripts;
        const PreviewContent p = BuildPreview(m, profile, true, r.trusted);
        EXPECT_EQ(p.loadRemote, r.loadRemote);
        EXPECT_EQ(p.runScripts, r.runScripts);
        EXPECT_EQ(p.remoteHeld, r.remoteHeld);
        // The script tag survives in the HTML only when scripts may run.
        EXPECT_EQ(p.html.contains(QLatin1String("<script")), r.runScripts);
        // The cid source is dropped only when images are blocked, whatever the sender's trust, so
        // a stranger's inline pictures stay.
        EXPECT_EQ(p.html.contains(QLatin1String("src=\"cid:")), !r.blockImages);
    }
}

} // namespace
