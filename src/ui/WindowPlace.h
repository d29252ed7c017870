#pragma once

// Windows that remember where they were.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qm {

// Puts `window` where the profile saw it last, at a usable size, unless that
// place is off every screen now (a monitor gone): then in the middle.
inline void placeWindow(QWidget* window, int left, int top, int width, int height) {
    QRect place(left, top, std::max(width, 300), std::max(height, 250));
    if (QGuiApplication::screenAt(place.center()) == nullptr) {
        place.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    }
    window->setGeometry(place);
}

} // namespace qm
