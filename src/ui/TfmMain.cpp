#include "TfmMain.h"

#include "ui/lang/LanguageFile.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace qm {

namespace {
// Designed widths of the status panels; the last one takes the rest.
constexpr std::array<int, TfmMain::kStatusPanels> kPanelWidths = {175, 100, 50, 75, 120, 120, 10};
} // namespace

TfmMain::TfmMain(Engine& engine, QWidget* parent) : QMainWindow(parent), m_engine(engine) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Quillmar"));
    createMenus();
    createStatusBar();

    m_startup = std::make_unique<Startup>(m_engine, *this);
    if (m_startup->firstStage()) {
        // The second stage runs once every window exists and the event loop
        // is going.
        QTimer::singleShot(0, this, [this] {
            m_startup->secondStage();
            Q_EMIT secondStageDone();
        });
    }
}

TfmMain::~TfmMain() = default;

void TfmMain::createMenus() {
    mmFile = menuBar()->addMenu(QStringLiteral("File"));
    mmFile->setObjectName(QStringLiteral("mmFile"));
    mmExit = mmFile->addAction(QStringLiteral("Exit"));
    mmExit->setObjectName(QStringLiteral("mmExit"));
    mmExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    mmExit->setShortcutContext(Qt::ApplicationShortcut);
    connect(mmExit, &QAction::triggered, this, &QWidget::close);
}

void TfmMain::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(kPanelWidths[static_cast<size_t>(i)]);
        panel->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(panel, i == kStatusPanels - 1 ? 1 : 0);
        m_panels[static_cast<size_t>(i)] = panel;
    }
}

void TfmMain::setStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < kStatusPanels) {
        m_panels[static_cast<size_t>(panel)]->setText(text);
    }
}

QString TfmMain::statusText(int panel) const {
    return (panel >= 0 && panel < kStatusPanels) ? m_panels[static_cast<size_t>(panel)]->text()
                                                 : QString();
}

void TfmMain::processCommandLine(const QString& commandLine) {
    Q_EMIT commandLineReceived(commandLine);
}

void TfmMain::bringToFront() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void TfmMain::applyProfile(const TtwProfile& profile) {
    setGeometry(profile.MainLeft, profile.MainTop, profile.MainWidth, profile.MainHeight);
    statusBar()->setVisible(profile.StatusbarShow);
}

void TfmMain::applyLanguage(const LanguageFile& language) {
    mmFile->setTitle(
        language.text(QStringLiteral("main"), QStringLiteral("mm1"), QStringLiteral("File")));
    mmExit->setText(
        language.text(QStringLiteral("main"), QStringLiteral("mm9"), QStringLiteral("Exit")));
}

void TfmMain::applyGridColumns(const TtwProfile&) {
    // The message list comes with the mailbox; its columns are applied there.
}

void TfmMain::showAtStart() {
    show();
}

void TfmMain::applyToolbarText(bool) {
    // No toolbar yet.
}

void TfmMain::collectWindowState(TtwProfile& profile) {
    const QRect r = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (r.isValid()) {
        profile.MainTop = r.top();
        profile.MainLeft = r.left();
        profile.MainWidth = r.width();
        profile.MainHeight = r.height();
    }
    profile.StatusbarShow = !statusBar()->isHidden();
}

void TfmMain::startTimers() {
    // The check-mail and mail-to timers come with receiving and the command line.
}

void TfmMain::closeMainWindow() {
    close();
}

void TfmMain::closeEvent(QCloseEvent* event) {
    if (!m_ended) {
        m_ended = true;
        m_startup->ending();
    }
    event->accept();
}

} // namespace qm
