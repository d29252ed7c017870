#pragma once

// The profile: every user setting and the list of mail accounts, kept in
// "profile.dat" of the profile folder.

#include "ObjectStream.h"

namespace qm {

inline constexpr char kProgramVersion[] = "1.12.68";
inline constexpr char kProfileFileName[] = "profile.dat";

enum TReturnReceipt : qint32 { rrNever, rrAuto, rrPrompt };

// Font style bits of `CompFontStyle`.
enum TFontStyle : quint32 {
    fsBold = 1u << 0,
    fsItalic = 1u << 1,
    fsUnderline = 1u << 2,
    fsStrikeOut = 1u << 3,
};

// One mail account. A new account is empty, 0 and False everywhere; the
// account setup dialog fills it.
class TAccount : public stream::Streamable {
public:
    QString Account; // account name, unique within the profile
    QString Name;    // sender's display name
    QString Address;
    QString ReplyTo;
    QString Signature; // lines joined by CR LF
    QString Organization;
    QString ServerType; // "POP3", "IMAP4", "HTTP", "GMail" or "HotMail"
    QString Server;
    qint32 Port = 0;
    QString UserName;
    QString Password; // scrambled (ScramblePassword); empty when not remembered
    bool Remember = false;
    bool UseTLS = false;
    bool UseSPA = false;
    bool Active = false;
    bool LeaveOnServer = false;
    bool LeaveLarge = false;
    qint32 LeaveKB = 0;
    QString SMTPServer;
    qint32 SMTPPort = 0;
    bool SMTPLogin = false;
    bool SMTPUsePOP3 = false;
    QString SMTPUserName;
    QString SMTPPassword; // scrambled; empty when not remembered
    bool SMTPRemember = false;
    bool SMTPUseTLS = false;
    bool SMTPUseSPA = false;
    qint32 ServerIndex = 0; // position of ServerType in the list above
    // The authserv-id whose Authentication-Results fields are believed;
    // empty: the receiving server's host name.
    QString TrustedAuthServer;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const TAccount&) const = default;
};

// The hot key that opens the private messages.
class THotKey_Private : public stream::Streamable {
public:
    bool cKey = true;  // Ctrl
    bool aKey = false; // Alt
    bool sKey = false; // Shift
    bool wKey = false; // Windows (Super) key
    qint32 oKey = 80;  // Windows virtual-key code of the key (80 = P)

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
    bool operator==(const THotKey_Private&) const = default;
};

// The built-in `JunkCharacters`: "^", "|", "~", micro sign, inverted
// question mark and every letter from U+00C0 through U+00FF (69 in all).
QString builtInJunkCharacters();

class TtwProfile : public stream::Component {
public:
    TtwProfile();

    stream::Collection<TAccount> Accounts;
    QString Version = QString::fromLatin1(kProgramVersion);
    QString Mailbox = QStringLiteral("mailbox");
    bool WinLaunch = false;
    bool CheckStartup = false;
    bool CheckEvery = true;
    qint32 CheckMinutes = 30;
    bool MarkRead = true;
    QString StartFolder = QStringLiteral("_msInbox");
    bool UnreadBold = true;
    bool GridLines = false;
    bool ToolbarText = true;
    bool CheckDefault = true;
    bool ConfirmDelete = false;
    bool DeleteRead = true;
    bool CompactTrash = true;
    bool PlaySound = true;
    QString Sound;
    bool PermenentDelete = false;
    bool DateSent = false;
    bool ConfirmSaveSent = true;
    bool CheckAfterSending = true;
    bool AutoUpdate = true;

    qint32 MainTop = 102;
    qint32 MainLeft = 155;
    qint32 MainWidth = 775;
    qint32 MainHeight = 578;
    qint32 MailboxWidth = 178;
    qint32 MailboxHeight = 260;
    bool ContactsShow = true;
    qint32 ContactsHeight = 166;
    bool HeaderShow = true;
    bool PreviewShow = true;
    qint32 PreviewHeight = 220;
    bool SearchShow = false;
    bool StatusbarShow = true;

    qint32 ViewTop = 155;
    qint32 ViewLeft = 160;
    qint32 ViewHeight = 540;
    qint32 ViewWidth = 740;
    bool ViewAttachments = false;
    bool ViewStatusbar = true;
    bool ViewIsShort = true;
    bool ViewIsOpen = false;

    QString GridOrder = QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11");
    QString GridSizes = QStringLiteral("24,11,15,16,114,116,67,146,53,92,24,30");
    QString GridShow = QStringLiteral("1,0,1,1,1,1,0,1,1,1,0,0");
    qint32 GridSortCol = 9;
    qint32 GridSortKind = 1;

    bool MsgViewHTML = false;
    bool MsgStripHTML = true;
    bool MsgBlockImages = false;
    bool MsgBlockScripts = true;

    bool TrayIcon = true;
    bool TrayStartMin = false;
    bool TrayAlways = true;
    bool TrayNotify = true;
    bool TrayBalloon = true;

    qint32 CompTop = 150;
    qint32 CompLeft = 210;
    qint32 CompHeight = 480;
    qint32 CompWidth = 616;
    bool CompStatusbar = true;
    bool CompCC = true;
    bool CompBCC = false;
    bool CompAttach = false;
    bool CompHTML = false;
    QString CompFontName = QStringLiteral("Tahoma");
    qint32 CompFontSize = 9;
    qint32 CompFontColor = 0;
    quint32 CompFontStyle = 0;
    qint32 CompFontChar = 1; // DEFAULT_CHARSET
    bool CompWrapLines = false;
    qint32 CompWrapCol = 72;
    bool CompDoQuote = true;
    QString CompQuoteChar = QStringLiteral(">");
    bool CompInsertBefore = true;
    bool CompInsertAfter = false;
    bool CompSignature = true;
    bool CompAddSignature = false;
    bool CompAddOutgoing = true;
    bool CompCheckSpelling = true;
    bool CompAutoComplete = true;

    QString Language = QStringLiteral("English");
    QString CharSet = QStringLiteral("Western (ISO-8859-1)");
    bool PrivacyBccTo = false;
    QString PrivacyBccText;
    bool PrivacyPassword = false;
    THotKey_Private PrivateHotKey;
    TReturnReceipt ReturnReceipt = rrNever;

    QString Label1Text = QStringLiteral("Important");
    QString Label2Text = QStringLiteral("Work");
    QString Label3Text = QStringLiteral("Personal");
    QString Label4Text = QStringLiteral("To Do");
    QString Label5Text = QStringLiteral("Later");
    QString Label6Text = QStringLiteral("Pending");
    qint32 Label1Color = 255;
    qint32 Label2Color = 4227327;
    qint32 Label3Color = 32768;
    qint32 Label4Color = 16711680;
    qint32 Label5Color = 8388736;
    qint32 Label6Color = 128;

    bool JunkUsePerm = true;
    bool JunkSendNotice = true;
    bool JunkDeleteFailures = true;
    bool JunkDeleteUnknown = true;
    bool JunkDeletePhantom = true;
    bool JunkDeletePending = true;
    bool JunkUseJunkRules = false;
    bool JunkBlankSubject = true;
    bool JunkBlankBody = true;
    bool JunkRedText = true;
    bool JunkImages = true;
    bool JunkHttpLinks = true;
    bool JunkForeign = true;
    QString JunkCharacters = builtInJunkCharacters();
    bool JunkDeleteImm = false;
    bool JunkDeletePerm = false;
    bool JunkDeleteAfter = true;
    qint32 JunkDeleteDays = 4;
    bool JunkMarkRead = true;
    bool JunkCompact = true;
    bool JunkAddSendTo = true;
    bool JunkShowVerify = true;
    // Once a day, tell of senders whose held mail expires within two days;
    // the day (QDate::toJulianDay) it was last told.
    bool ScreenerSummary = false;
    qint32 ScreenerSummaryDay = 0;
    double JunkSuspend = 0; // in effect for this run only; never stored
    bool JunkActivate = true;
    QString Password; // PasswordDigest of the mailbox password, empty when none

    // Label 1..6: its text (first 20 characters used) and colour.
    QString labelText(int n) const;
    qint32 labelColor(int n) const;

    static const stream::ClassInfo& staticStreamClass();
    const stream::ClassInfo& streamClass() const override { return staticStreamClass(); }
};

// Reads "profile.dat" over the profile's current values, passing over
// properties this version does not know. A missing file changes nothing.
void loadProfileFile(TtwProfile& profile, const QString& path);

// Writes the profile to `path` (atomically). `JunkSuspend` is never stored,
// whatever its value in memory.
void saveProfileFile(const TtwProfile& profile, const QString& path);

// The reversible scrambling of the account passwords kept in the profile:
// every character's low byte is XOR-ed with one constant. It is its own
// inverse. It only keeps a password from being read over a shoulder; it is
// no protection of the file.
QString ScramblePassword(const QString& text);

} // namespace qm
