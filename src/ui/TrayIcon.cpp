/*
 * Drives a QSystemTrayIcon from the profile's settings and the main window's state. The icon is
 * visible only where a tray exists, and then either always or while the window is hidden.
 * Animation swaps two drawings on a timer; while it runs, update() records the unread state but
 * leaves the picture alone, and stopping restores the program icon with the latest unread mark.
 * Hints and balloons are each shown only when configured, yet their texts are always kept.
 */
#include "TrayIcon.h"

#include "Icons.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace qm {

namespace {
constexpr int kFrameMs = 500;
constexpr int kBalloonMs = 10000;
} // namespace

TrayIcon::TrayIcon(QMenu* menu, QObject* parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(programIcon(false), this)) {
    m_icon->setContextMenu(menu);
    m_animation.setInterval(kFrameMs);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        // Two drawings in turn: the program's icon and the one of mail
        // coming in.
        m_frame = 1 - m_frame;
        // After setAnimated sets frame 0, the first tick switches to frame 1, so the mail-receive
        // drawing comes first.
        m_icon->setIcon(m_frame ? themeIcon(QStringLiteral("mail-receive"))
                                : programIcon(m_unread));
    });
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single click (Trigger) opens the window just as a double click does.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
                    Q_EMIT openRequested();
                }
            });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::configure(bool minimiseToTray, bool always, bool hints, bool balloons) {
    m_toTray = minimiseToTray;
    m_always = always;
    m_hints = hints;
    m_balloons = balloons;
    if (!m_hints) {
        // Switching hints off clears any hint already shown; update() then stops setting it.
        m_icon->setToolTip(QString());
    }
    showIcon();
}

void TrayIcon::windowHidden(bool hidden) {
    m_windowHidden = hidden;
    showIcon();
}

void TrayIcon::showIcon() {
    m_icon->setVisible(available() && (m_always || m_windowHidden));
}

bool TrayIcon::isShown() const {
    return m_icon->isVisible();
}

void TrayIcon::update(const QString& hint, bool unreadInbox) {
    m_hint = hint;
    m_unread = unreadInbox;
    if (m_hints) {
        m_icon->setToolTip(hint);
    }
    // During animation the timer owns the picture; setAnimated(false) puts the unread state back.
    if (!m_animation.isActive()) {
        m_icon->setIcon(programIcon(unreadInbox));
    }
}

void TrayIcon::showBalloon(const QString& title, const QString& text) {
    // The text is recorded even when no balloon can be shown.
    m_lastBalloon = text;
    if (m_balloons && m_icon->isVisible() && QSystemTrayIcon::supportsMessages()) {
        m_icon->showMessage(title, text, QSystemTrayIcon::Information, kBalloonMs);
    }
}

void TrayIcon::setAnimated(bool running) {
    if (running) {
        m_frame = 0;
        m_animation.start();
    } else {
        m_animation.stop();
        m_icon->setIcon(programIcon(m_unread));
    }
}

} // namespace qm
