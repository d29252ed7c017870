/*
 * Translates between the Windows virtual-key codes stored in the profile, Qt key values and the
 * names shown to the user. Letters, digits, function keys and numeric-pad digits are computed from
 * ranges. Every other code is found by a linear scan of kKeys or kNames, and a key is usable only
 * when both tables list its code. hotKeyCodes joins the two directions: it keeps a code only when
 * qtKeyFromVirtualKey and virtualKeyName both give something for it.
 */
#include "VirtualKeys.h"

#include <Qt>
#include <QString>

#include <array>
#include <utility>

namespace qm {

namespace {

// Keys whose codes differ between the two; letters and digits share theirs
// (0x30..0x39, 0x41..0x5A), function keys are counted from F1.
constexpr std::pair<int, int> kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},          {0x0D, Qt::Key_Return},
    {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},        {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},          {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},           {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},       {0x2E, Qt::Key_Delete},
    {0x13, Qt::Key_Pause},     {0xBA, Qt::Key_Semicolon},    {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},     {0xBD, Qt::Key_Minus},        {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},     {0xC0, Qt::Key_QuoteLeft},    {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
    {0x2C, Qt::Key_Print},     {0x14, Qt::Key_CapsLock},     {0x90, Qt::Key_NumLock},
    {0x91, Qt::Key_ScrollLock}, {0x6A, Qt::Key_Asterisk},    {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus},     {0x6E, Qt::Key_Period},       {0x6F, Qt::Key_Slash},
    {0x5D, Qt::Key_Menu},
    // The browser and media keys of multimedia keyboards.
    {0xA6, Qt::Key_Back},      {0xA7, Qt::Key_Forward},      {0xA8, Qt::Key_Refresh},
    {0xA9, Qt::Key_Stop},      {0xAA, Qt::Key_Search},       {0xAB, Qt::Key_Favorites},
    {0xAC, Qt::Key_HomePage},  {0xAD, Qt::Key_VolumeMute},   {0xAE, Qt::Key_VolumeDown},
    {0xAF, Qt::Key_VolumeUp},  {0xB0, Qt::Key_MediaNext},    {0xB1, Qt::Key_MediaPrevious},
    {0xB2, Qt::Key_MediaStop}, {0xB3, Qt::Key_MediaTogglePlayPause},
    {0xB4, Qt::Key_LaunchMail}, {0xB5, Qt::Key_LaunchMedia}, {0xB6, Qt::Key_Launch0},
    {0xB7, Qt::Key_Launch1},   {0xE2, Qt::Key_Less},
};

// Names of the keys that are not a letter, a digit or a function key, as
// keyboards label them. The browser and media keys carry the names that
// profiles were written with.
constexpr std::pair<int, const char*> kNames[] = {
    {0x08, "Backspace"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x13, "Pause"}, {0x14, "Caps Lock"},
    {0x1B, "Esc"}, {0x20, "Space"}, {0x21, "Page Up"}, {0x22, "Page Down"}, {0x23, "End"},
    {0x24, "Home"}, {0x25, "Left"}, {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"},
    {0x2C, "Print Screen"}, {0x2D, "Insert"}, {0x2E, "Delete"}, {0x5D, "Menu"},
    {0x6A, "Num *"}, {0x6B, "Num +"}, {0x6D, "Num -"}, {0x6E, "Num Del"}, {0x6F, "Num /"},
    {0x90, "Num Lock"}, {0x91, "Scroll Lock"},
    {0xA6, "Browser Back"}, {0xA7, "Browser Forward"}, {0xA8, "Browser Refresh"},
    {0xA9, "Browser Stop"}, {0xAA, "Browser Search"}, {0xAB, "Browser Favorites"},
    {0xAC, "Browser Start/Home"}, {0xAD, "Volume Mute"}, {0xAE, "Volume Down"},
    {0xAF, "Volume Up"}, {0xB0, "Next Track"}, {0xB1, "Previous Track"}, {0xB2, "Stop Media"},
    {0xB3, "Play/Pause Media"}, {0xB4, "Start Mail"}, {0xB5, "Select Media"},
    {0xB6, "Start Application 1"}, {0xB7, "Start Application 2"},
    {0xBA, ";"}, {0xBB, "="}, {0xBC, ","}, {0xBD, "-"}, {0xBE, "."}, {0xBF, "/"}, {0xC0, "`"},
    {0xDB, "["}, {0xDC, "\\"}, {0xDD, "]"}, {0xDE, "'"}, {0xE2, "<"},
};

// The function-key and numeric-pad codes form unbroken runs, so their values are reached by offset
// from the first code of each run rather than by table entries.
constexpr int kF1 = 0x70;
constexpr int kF24 = 0x87;
constexpr int kNumpad0 = 0x60;
constexpr int kNumpad9 = 0x69;

} // namespace

// The computed ranges are tried first, then kNames. For example, 0x74 gives "F" plus 0x74 - 0x70 +
// 1, that is "F5", and 0x63 gives "Num 3".
QString virtualKeyName(int virtualKey) {
    if ((virtualKey >= 0x30 && virtualKey <= 0x39) || (virtualKey >= 0x41 && virtualKey <= 0x5A)) {
        // Here the code is the character's own code point, so 0x41 becomes "A".
        return QString(QChar(virtualKey));
    }
    if (virtualKey >= kF1 && virtualKey <= kF24) {
        return QStringLiteral("F%1").arg(virtualKey - kF1 + 1);
    }
    if (virtualKey >= kNumpad0 && virtualKey <= kNumpad9) {
        return QStringLiteral("Num %1").arg(virtualKey - kNumpad0);
    }
    for (const auto& [vk, name] : kNames) {
        if (vk == virtualKey) {
            return QString::fromLatin1(name);
        }
    }
    // An empty string is how callers learn that a code has no name; hotKeyCodes drops such codes.
    return QString();
}

// Each range is walked in ascending order, so the list keeps the order of the ranges. A code such
// as 47, which lies in 20..145 but is in neither table nor any computed range, is left out.
QList<int> hotKeyCodes() {
    QList<int> codes;
    const auto add = [&codes](int from, int to) {
        for (int vk = from; vk <= to; ++vk) {
            if (qtKeyFromVirtualKey(vk) != 0 && !virtualKeyName(vk).isEmpty()) {
                codes.append(vk);
            }
        }
    };
    add(8, 9);
    add(13, 13);
    add(20, 145);
    add(166, 183);
    add(186, 255);
    return codes;
}

// The checks run in the same order as in virtualKeyName; a code reaches the table scan only when
// it is outside the letter, digit, function and numeric-pad ranges.
int qtKeyFromVirtualKey(int virtualKey) {
    if ((virtualKey >= 0x30 && virtualKey <= 0x39) || (virtualKey >= 0x41 && virtualKey <= 0x5A)) {
        return virtualKey;
    }
    if (virtualKey >= kF1 && virtualKey <= kF24) {
        return Qt::Key_F1 + (virtualKey - kF1);
    }
    if (virtualKey >= kNumpad0 && virtualKey <= kNumpad9) {
        // Numeric-pad digits give the same Qt values as the main-row digits, so this mapping is
        // one way: virtualKeyFromQtKey returns the main-row code for them.
        return Qt::Key_0 + (virtualKey - kNumpad0);
    }
    for (const auto& [vk, key] : kKeys) {
        if (vk == virtualKey) {
            return key;
        }
    }
    return 0;
}

int virtualKeyFromQtKey(int qtKey) {
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
        return qtKey;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        return kF1 + (qtKey - Qt::Key_F1);
    }
    // The first matching entry wins, so a Qt key listed twice in kKeys, such as Qt::Key_Minus,
    // maps back to the earlier code.
    for (const auto& [vk, key] : kKeys) {
        if (key == qtKey) {
            return vk;
        }
    }
    return 0;
}

} // namespace qm
