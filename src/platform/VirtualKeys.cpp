#include "VirtualKeys.h"

#include <Qt>

#include <array>
#include <utility>

namespace qm {

namespace {

// Keys whose codes differ between the two; letters and digits share theirs
// (0x30..0x39, 0x41..0x5A), function keys are counted from F1.
constexpr std::array<std::pair<int, int>, 28> kKeys = {{
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},          {0x0D, Qt::Key_Return},
    {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},        {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},          {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},           {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},       {0x2E, Qt::Key_Delete},
    {0x13, Qt::Key_Pause},     {0xBA, Qt::Key_Semicolon},    {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},     {0xBD, Qt::Key_Minus},        {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},     {0xC0, Qt::Key_QuoteLeft},    {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
    {0x2C, Qt::Key_Print},
}};

constexpr int kF1 = 0x70;
constexpr int kF24 = 0x87;
constexpr int kNumpad0 = 0x60;
constexpr int kNumpad9 = 0x69;

} // namespace

int qtKeyFromVirtualKey(int virtualKey) {
    if ((virtualKey >= 0x30 && virtualKey <= 0x39) || (virtualKey >= 0x41 && virtualKey <= 0x5A)) {
        return virtualKey;
    }
    if (virtualKey >= kF1 && virtualKey <= kF24) {
        return Qt::Key_F1 + (virtualKey - kF1);
    }
    if (virtualKey >= kNumpad0 && virtualKey <= kNumpad9) {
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
    for (const auto& [vk, key] : kKeys) {
        if (key == qtKey) {
            return vk;
        }
    }
    return 0;
}

} // namespace qm
