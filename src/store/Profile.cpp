/*
 * Describes the profile, its accounts and its hot key to the object stream and reads or writes the
 * profile file through that description. Each streamed class builds its property table once, on
 * first use, as a function-local static; the profile's table starts with the component's
 * properties and appends its own after them. The file functions hand a TtwProfile to the stream's
 * load and save. Around them sit a fixed set of junk characters, bounded access to the six labels
 * by number, and a password scrambling that undoes itself when applied twice.
 */
#include "Profile.h"

#include "platform/Win1252.h"

namespace qm {

using namespace stream;

namespace {

// Names for ReturnReceipt's values and for the members of CompFontStyle, each in the order of the
// values they name.
const QList<QByteArray> kReturnReceipts = {"rrNever", "rrAuto", "rrPrompt"};
const QList<QByteArray> kFontStyles = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

// The one constant of the password scrambling. Below 0x20, so that every
// printable character stays printable and within its block of the code page.
constexpr unsigned char kScrambleKey = 0x1D;

// An absolute path that names no file: new mail plays no sound until the
// user picks one.
const char kBuiltInSound[] = "/usr/share/quillmar/sounds/notify.wav";

} // namespace

// Joins "^|~", U+00B5, U+00BF and the 64 characters U+00C0 to U+00FF: 3 + 2 + 64 = 69 characters
// in all.
QString builtInJunkCharacters() {
    QString s = QStringLiteral("^|~");
    s += QChar(0xB5);
    s += QChar(0xBF);
    // c is char16_t, so it can reach 0x100 and end the loop; an 8-bit type would wrap after 0xFF
    // and never stop.
    for (char16_t c = 0xC0; c <= 0xFF; ++c) {
        s += QChar(c);
    }
    return s;
}

const ClassInfo& TAccount::staticStreamClass() {
    // Each string is the name its field is streamed under, so changing one stops it from matching
    // the name a file already holds.
    static const ClassInfo c("TAccount",
                             {
                                 property<&TAccount::Account>("Account"),
                                 property<&TAccount::Name>("Name"),
                                 property<&TAccount::Address>("Address"),
                                 property<&TAccount::ReplyTo>("ReplyTo"),
                                 property<&TAccount::Signature>("Signature"),
                                 property<&TAccount::Organization>("Organization"),
                                 property<&TAccount::ServerType>("ServerType"),
                                 property<&TAccount::Server>("Server"),
                                 property<&TAccount::Port>("Port"),
                                 property<&TAccount::UserName>("UserName"),
                                 property<&TAccount::Password>("Password"),
                                 property<&TAccount::Remember>("Remember"),
                                 property<&TAccount::UseTLS>("UseTLS"),
                                 property<&TAccount::UseSPA>("UseSPA"),
                                 property<&TAccount::Active>("Active"),
                                 property<&TAccount::LeaveOnServer>("LeaveOnServer"),
                                 property<&TAccount::LeaveLarge>("LeaveLarge"),
                                 property<&TAccount::LeaveKB>("LeaveKB"),
                                 property<&TAccount::SMTPServer>("SMTPServer"),
                                 property<&TAccount::SMTPPort>("SMTPPort"),
                                 property<&TAccount::SMTPLogin>("SMTPLogin"),
                                 property<&TAccount::SMTPUsePOP3>("SMTPUsePOP3"),
                                 property<&TAccount::SMTPUserName>("SMTPUserName"),
                                 property<&TAccount::SMTPPassword>("SMTPPassword"),
                                 property<&TAccount::SMTPRemember>("SMTPRemember"),
                                 property<&TAccount::SMTPUseTLS>("SMTPUseTLS"),
                                 property<&TAccount::SMTPUseSPA>("SMTPUseSPA"),
                                 property<&TAccount::ServerIndex>("ServerIndex"),
                                 property<&TAccount::TrustedAuthServer>("TrustedAuthServer"),
                             });
    return c;
}

const ClassInfo& THotKey_Private::staticStreamClass() {
    // The five fields of the hot key, streamed under their own names as the account's fields are.
    static const ClassInfo c("THotKey_Private", {
                                                    property<&THotKey_Private::cKey>("cKey"),
                                                    property<&THotKey_Private::aKey>("aKey"),
                                                    property<&THotKey_Private::sKey>("sKey"),
                                                    property<&THotKey_Private::wKey>("wKey"),
                                                    property<&THotKey_Private::oKey>("oKey"),
                                                });
    return c;
}

// Name, Left and Top are component properties; Sound starts at the built-in path, and no other
// field is set here.
TtwProfile::TtwProfile() {
    Name = QStringLiteral("twProfile");
    Left = 392;
    Top = 160;
    Sound = QString::fromLatin1(kBuiltInSound);
}

QString TtwProfile::labelText(int n) const {
    // Pointers spare copying all six strings on each call.
    const QString* texts[] = {&Label1Text, &Label2Text, &Label3Text,
                              &Label4Text, &Label5Text, &Label6Text};
    // n counts from 1: a number outside 1 to 6 gives an empty string, and a label of 25 characters
    // comes back as its first 20.
    return (n >= 1 && n <= 6) ? texts[n - 1]->left(20) : QString();
}

qint32 TtwProfile::labelColor(int n) const {
    const qint32 colors[] = {Label1Color, Label2Color, Label3Color,
                             Label4Color, Label5Color, Label6Color};
    // Out of range, the answer is 0xFFFFFF instead of any stored color.
    return (n >= 1 && n <= 6) ? colors[n - 1] : 0xFFFFFF;
}

const ClassInfo& TtwProfile::staticStreamClass() {
    using P = TtwProfile;
    static const ClassInfo c(
        "TtwProfile",
        [] {
            // The lambda runs once, as the static's initialiser: the component's own properties
            // come first, then the profile's in the order they are added here.
            std::vector<PropertyInfo> v = componentProperties();
            // Moves each entry into the table, sparing a copy of each PropertyInfo.
            auto add = [&v](PropertyInfo p) { v.push_back(std::move(p)); };
            // As for the account, each string is the name the value is streamed under and must
            // stay as files already hold it, spelling included.
            add(property<&P::Accounts>("Accounts"));
            add(property<&P::Version>("Version"));
            add(property<&P::Mailbox>("Mailbox"));
            add(property<&P::WinLaunch>("WinLaunch"));
            add(property<&P::CheckStartup>("CheckStartup"));
            add(property<&P::CheckEvery>("CheckEvery"));
            add(property<&P::CheckMinutes>("CheckMinutes"));
            add(property<&P::MarkRead>("MarkRead"));
            add(property<&P::StartFolder>("StartFolder"));
            add(property<&P::UnreadBold>("UnreadBold"));
            add(property<&P::GridLines>("GridLines"));
            add(property<&P::ToolbarText>("ToolbarText"));
            add(property<&P::CheckDefault>("CheckDefault"));
            add(property<&P::ConfirmDelete>("ConfirmDelete"));
            add(property<&P::DeleteRead>("DeleteRead"));
            add(property<&P::CompactTrash>("CompactTrash"));
            add(property<&P::PlaySound>("PlaySound"));
            add(property<&P::Sound>("Sound"));
            add(property<&P::PermenentDelete>("PermenentDelete"));
            add(property<&P::DateSent>("DateSent"));
            add(property<&P::ConfirmSaveSent>("ConfirmSaveSent"));
            add(property<&P::CheckAfterSending>("CheckAfterSending"));
            add(property<&P::AutoUpdate>("AutoUpdate"));
            add(property<&P::MainTop>("MainTop"));
            add(property<&P::MainLeft>("MainLeft"));
            add(property<&P::MainWidth>("MainWidth"));
            add(property<&P::MainHeight>("MainHeight"));
            add(property<&P::MailboxWidth>("MailboxWidth"));
            add(property<&P::MailboxHeight>("MailboxHeight"));
            add(property<&P::ContactsShow>("ContactsShow"));
            add(property<&P::ContactsHeight>("ContactsHeight"));
            add(property<&P::HeaderShow>("HeaderShow"));
            add(property<&P::PreviewShow>("PreviewShow"));
            add(property<&P::PreviewHeight>("PreviewHeight"));
            add(property<&P::SearchShow>("SearchShow"));
            add(property<&P::StatusbarShow>("StatusbarShow"));
            add(property<&P::ViewTop>("ViewTop"));
            add(property<&P::ViewLeft>("ViewLeft"));
            add(property<&P::ViewHeight>("ViewHeight"));
            add(property<&P::ViewWidth>("ViewWidth"));
            add(property<&P::ViewAttachments>("ViewAttachments"));
            add(property<&P::ViewStatusbar>("ViewStatusbar"));
            add(property<&P::ViewIsShort>("ViewIsShort"));
            add(property<&P::ViewIsOpen>("ViewIsOpen"));
            add(property<&P::GridOrder>("GridOrder"));
            add(property<&P::GridSizes>("GridSizes"));
            add(property<&P::GridShow>("GridShow"));
            add(property<&P::GridSortCol>("GridSortCol"));
            add(property<&P::GridSortKind>("GridSortKind"));
            add(property<&P::MsgViewHTML>("MsgViewHTML"));
            add(property<&P::MsgStripHTML>("MsgStripHTML"));
            add(property<&P::MsgBlockImages>("MsgBlockImages"));
            add(property<&P::MsgBlockScripts>("MsgBlockScripts"));
            add(property<&P::TrayIcon>("TrayIcon"));
            add(property<&P::TrayStartMin>("TrayStartMin"));
            add(property<&P::TrayAlways>("TrayAlways"));
            add(property<&P::TrayNotify>("TrayNotify"));
            add(property<&P::TrayBalloon>("TrayBalloon"));
            add(property<&P::CompTop>("CompTop"));
            add(property<&P::CompLeft>("CompLeft"));
            add(property<&P::CompHeight>("CompHeight"));
            add(property<&P::CompWidth>("CompWidth"));
            add(property<&P::CompStatusbar>("CompStatusbar"));
            add(property<&P::CompCC>("CompCC"));
            add(property<&P::CompBCC>("CompBCC"));
            add(property<&P::CompAttach>("CompAttach"));
            add(property<&P::CompHTML>("CompHTML"));
            add(property<&P::CompFontName>("CompFontName"));
            add(property<&P::CompFontSize>("CompFontSize"));
            add(property<&P::CompFontColor>("CompFontColor"));
            // A set of styles, streamed through the names in kFontStyles, not as a plain value.
            add(setProperty<&P::CompFontStyle>("CompFontStyle", kFontStyles));
            // CompFontChar goes through its own property kind, charSetProperty, unlike the plain
            // fields around it.
            add(charSetProperty<&P::CompFontChar>("CompFontChar"));
            add(property<&P::CompWrapLines>("CompWrapLines"));
            add(property<&P::CompWrapCol>("CompWrapCol"));
            add(property<&P::CompDoQuote>("CompDoQuote"));
            add(property<&P::CompQuoteChar>("CompQuoteChar"));
            add(property<&P::CompInsertBefore>("CompInsertBefore"));
            add(property<&P::CompInsertAfter>("CompInsertAfter"));
            add(property<&P::CompSignature>("CompSignature"));
            add(property<&P::CompAddSignature>("CompAddSignature"));
            add(property<&P::CompAddOutgoing>("CompAddOutgoing"));
            add(property<&P::CompCheckSpelling>("CompCheckSpelling"));
            add(property<&P::CompAutoComplete>("CompAutoComplete"));
            add(property<&P::Language>("Language"));
            add(property<&P::CharSet>("CharSet"));
            add(property<&P::PrivacyBccTo>("PrivacyBccTo"));
            add(property<&P::PrivacyBccText>("PrivacyBccText"));
            add(property<&P::PrivacyPassword>("PrivacyPassword"));
            add(property<&P::PrivateHotKey>("PrivateHotKey"));
            // Streamed through the names in kReturnReceipts, as T1 is in the permission list.
            add(enumProperty<&P::ReturnReceipt>("ReturnReceipt", kReturnReceipts));
            // Stored in full here; only labelText cuts a label to 20 characters when it is read.
            add(property<&P::Label1Text>("Label1Text"));
            add(property<&P::Label2Text>("Label2Text"));
            add(property<&P::Label3Text>("Label3Text"));
            add(property<&P::Label4Text>("Label4Text"));
            add(property<&P::Label5Text>("Label5Text"));
            add(property<&P::Label6Text>("Label6Text"));
            // labelColor reads these back by number, 1 to 6.
            add(property<&P::Label1Color>("Label1Color"));
            add(property<&P::Label2Color>("Label2Color"));
            add(property<&P::Label3Color>("Label3Color"));
            add(property<&P::Label4Color>("Label4Color"));
            add(property<&P::Label5Color>("Label5Color"));
            add(property<&P::Label6Color>("Label6Color"));
            add(property<&P::JunkUsePerm>("JunkUsePerm"));
            add(property<&P::JunkSendNotice>("JunkSendNotice"));
            add(property<&P::JunkDeleteFailures>("JunkDeleteFailures"));
            add(property<&P::JunkDeleteUnknown>("JunkDeleteUnknown"));
            add(property<&P::JunkDeletePhantom>("JunkDeletePhantom"));
            add(property<&P::JunkDeletePending>("JunkDeletePending"));
            add(property<&P::JunkUseJunkRules>("JunkUseJunkRules"));
            add(property<&P::JunkBlankSubject>("JunkBlankSubject"));
            add(property<&P::JunkBlankBody>("JunkBlankBody"));
            add(property<&P::JunkRedText>("JunkRedText"));
            add(property<&P::JunkImages>("JunkImages"));
            add(property<&P::JunkHttpLinks>("JunkHttpLinks"));
            add(property<&P::JunkForeign>("JunkForeign"));
            add(property<&P::JunkCharacters>("JunkCharacters"));
            add(property<&P::JunkDeleteImm>("JunkDeleteImm"));
            add(property<&P::JunkDeletePerm>("JunkDeletePerm"));
            add(property<&P::JunkDeleteAfter>("JunkDeleteAfter"));
            add(property<&P::JunkDeleteDays>("JunkDeleteDays"));
            add(property<&P::JunkMarkRead>("JunkMarkRead"));
            add(property<&P::JunkCompact>("JunkCompact"));
            add(property<&P::JunkAddSendTo>("JunkAddSendTo"));
            add(property<&P::JunkShowVerify>("JunkShowVerify"));
            add(property<&P::ScreenerSummary>("ScreenerSummary"));
            add(property<&P::ScreenerSummaryDay>("ScreenerSummaryDay"));
            // Read when a file has it, never written: a suspension lasts for
            // the run in which the user chose it.
            PropertyInfo suspend = dateTimeProperty<&P::JunkSuspend>("JunkSuspend");
            suspend.stored = false;
            // Added after its flag is cleared, so the table holds the form that is read but never
            // written.
            add(std::move(suspend));
            add(property<&P::JunkActivate>("JunkActivate"));
            // The last property of the table, after the junk settings.
            add(property<&P::Password>("Password"));
            return v;
        }(),
        true);
    return c;
}

void loadProfileFile(TtwProfile& profile, const QString& path) {
    // Unlike LoadPermissions, nothing is cleared before the file is read, so Accounts is not
    // emptied here.
    LoadFromFile(profile, path, ReadOptions{true});
}

void saveProfileFile(const TtwProfile& profile, const QString& path) {
    // The profile is const here: unlike SavePermissions, nothing is filled in before writing.
    SaveToFile(profile, path);
}

// Replaces each character that fits Windows-1252 by the character of its byte XOR kScrambleKey.
// 'A' is 0x41, and 0x41 ^ 0x1D = 0x5C, which is '\\'; scrambling '\\' gives 0x41 again, so one
// function both scrambles and unscrambles.
QString ScramblePassword(const QString& text) {
    // Works on a copy, so text is left unchanged.
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        bool fits = false;
        // Converts one UTF-16 unit at a time; fits is false for any character the code page lacks.
        const QByteArray b = toWin1252(QString(out[i]), &fits);
        // Characters outside the code page are kept as they are, so the
        // scrambling stays its own inverse.
        if (fits) {
            // Only the first byte is used, since a character that fits a single-byte code page
            // gives one byte.
            const char x = static_cast<char>(static_cast<unsigned char>(b[0]) ^ kScrambleKey);
            // fromWin1252 turns the scrambled byte back into text, and its first character
            // replaces the original at position i.
            out[i] = fromWin1252(&x, 1)[0];
        }
    }
    return out;
}

} // namespace qm
