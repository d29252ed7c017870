#pragma once

// The tray icon: the program's icon (with a mark while the Inbox holds
// unread mail), turning while mail is checked, its hint and balloon, and a
// menu. Where the desktop has no tray (some desktops, Xvfb) nothing shows
// and minimising keeps the window in the task bar.

#include <QObject>
#include <QString>
#include <QTimer>

class QMenu;
class QSystemTrayIcon;

namespace qm {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QMenu* menu, QObject* parent = nullptr);

    static bool available();

    // The profile's tray settings: minimise to the tray, icon always shown,
    // hints, balloons.
    void configure(bool minimiseToTray, bool always, bool hints, bool balloons);
    bool minimisesToTray() const { return m_toTray && available(); }
    // The window went to the tray (or came back): the icon shows meanwhile,
    // and always when so configured.
    void windowHidden(bool hidden);

    // The state to show: the hint text, whether the Inbox holds unread mail,
    // and a balloon (title and text) for new mail.
    void update(const QString& hint, bool unreadInbox);
    void showBalloon(const QString& title, const QString& text);
    void setAnimated(bool running);

    QString hint() const { return m_hint; }
    // The text of the last balloon asked for, shown or not (a desktop
    // without a tray shows none).
    QString lastBalloon() const { return m_lastBalloon; }
    bool isShown() const;

Q_SIGNALS:
    // A double click on the icon (or its "Open" item): bring the window back.
    void openRequested();
    // The user clicked the last balloon.
    void balloonClicked();

private:
    void showIcon();

    QSystemTrayIcon* m_icon;
    QTimer m_animation;
    int m_frame = 0;
    bool m_unread = false;
    bool m_toTray = false;
    bool m_always = false;
    bool m_hints = true;
    bool m_balloons = false;
    bool m_windowHidden = false;
    QString m_hint;
    QString m_lastBalloon;
};

} // namespace qm
