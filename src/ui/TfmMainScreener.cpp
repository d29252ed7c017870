// The main window's way into the Screener: its entry above the folder tree
// with the number of senders waiting, the command, and the tray balloon
// that tells of new senders.

#include "TfmMain.h"

#include "Icons.h"
#include "TfmScreener.h"
#include "TrayIcon.h"

#include "core/Engine.h"
#include "mailbox/Screener.h"

#include <QToolButton>

namespace qm {

namespace {
constexpr int kScreenerUpdateMs = 250;
} // namespace

void TfmMain::createScreenerEntry(QWidget* left) {
    m_screenerEntry = new QToolButton(left);
    m_screenerEntry->setObjectName(QStringLiteral("btnScreener"));
    m_screenerEntry->setIcon(themeIcon(QStringLiteral("mail-mark-junk")));
    m_screenerEntry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_screenerEntry->setAutoRaise(true);
    m_screenerEntry->setFocusPolicy(Qt::StrongFocus);
    m_screenerEntry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_screenerEntry, &QToolButton::clicked, this, &TfmMain::openScreener);
    connect(a.mmScreener, &QAction::triggered, this, &TfmMain::openScreener);
    connect(m_tray, &TrayIcon::balloonClicked, this, [this] {
        if (m_balloonOpensScreener) {
            openScreener();
        }
    });
    // A check changes the mailbox with every message: the count follows a
    // few times a second at most, not once per message.
    m_screenerUpdate.setSingleShot(true);
    m_screenerUpdate.setInterval(kScreenerUpdateMs);
    connect(&m_screenerUpdate, &QTimer::timeout, this, &TfmMain::updateScreener);
}

void TfmMain::scheduleScreenerUpdate() {
    if (!m_screenerUpdate.isActive()) {
        m_screenerUpdate.start();
    }
}

void TfmMain::updateScreener() {
    if (m_screener && m_screener->isVisible()) {
        m_screener->reload();
    }
    const int waiting = WaitingSenderCount(m_engine);
    m_screenerEntry->setText(waiting > 0
                                 ? QStringLiteral("%1 (%2)").arg(m_screenerCaption).arg(waiting)
                                 : m_screenerCaption);
    QFont font = m_screenerEntry->font();
    font.setBold(waiting > 0);
    m_screenerEntry->setFont(font);
    m_screenerEntry->setToolTip(m_screenerCaption);
}

void TfmMain::openScreener() {
    if (!m_screener) {
        m_screener = new TfmScreener(m_engine, this);
    } else {
        m_screener->reload();
    }
    m_screener->show();
    m_screener->raise();
    m_screener->activateWindow();
    // What the last check told is seen now.
    m_engine.NewHeldSenders.clear();
    m_engine.ExpiringHeldSenders = 0;
    UpdateStatus();
}

} // namespace qm
