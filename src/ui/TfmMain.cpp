#include "TfmMain.h"

#include "receive/CheckMail.h"
#include "ui/lang/LanguageFile.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSoundEffect>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

namespace qm {

namespace {
// Designed widths of the status panels; the last one takes the rest.
constexpr std::array<int, TfmMain::kStatusPanels> kPanelWidths = {175, 100, 50, 75, 120, 120, 10};

// The "Suspend For" captions in menu order; their language keys are
// "mm43" to "mm53".
const std::array<const char*, kSuspendMinutes.size()> kSuspendCaptions = {
    "1 Minute",   "2 Minutes",  "3 Minutes",  "5 Minutes", "10 Minutes", "15 Minutes",
    "20 Minutes", "30 Minutes", "45 Minutes", "1 Hour",    "2 Hours"};
constexpr int kFirstSuspendKey = 43;

QString mainText(const LanguageFile& language, int key, const QString& fallback) {
    return language.text(QStringLiteral("main"), QStringLiteral("mm%1").arg(key), fallback);
}
} // namespace

TfmMain::TfmMain(Engine& engine, QWidget* parent) : QMainWindow(parent), m_engine(engine) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Quillmar"));
    createMenus();
    createStatusBar();
    m_checkTimer = std::make_unique<CheckTimer>(m_engine);
    m_engine.attachView(this);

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

TfmMain::~TfmMain() {
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
    }
    m_engine.attachView(nullptr);
}

void TfmMain::createMenus() {
    mmFile = menuBar()->addMenu(QStringLiteral("File"));
    mmFile->setObjectName(QStringLiteral("mmFile"));
    mmSendMail = mmFile->addAction(QStringLiteral("Send Mail"));
    mmSendMail->setObjectName(QStringLiteral("mmSendMail"));
    mmSendMail->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    mmSendMail->setShortcutContext(Qt::ApplicationShortcut);
    connect(mmSendMail, &QAction::triggered, this, [this] { mmSendMailClick(m_engine); });
    mmCheckMail = mmFile->addAction(QStringLiteral("Check Mail"));
    mmCheckMail->setObjectName(QStringLiteral("mmCheckMail"));
    mmCheckMail->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    mmCheckMail->setShortcutContext(Qt::ApplicationShortcut);
    connect(mmCheckMail, &QAction::triggered, this, [this] { mmCheckMailClick(m_engine); });
    mmFile->addSeparator();
    mmExit = mmFile->addAction(QStringLiteral("Exit"));
    mmExit->setObjectName(QStringLiteral("mmExit"));
    mmExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    mmExit->setShortcutContext(Qt::ApplicationShortcut);
    connect(mmExit, &QAction::triggered, this, &QWidget::close);

    mmTools = menuBar()->addMenu(QStringLiteral("Tools"));
    mmTools->setObjectName(QStringLiteral("mmTools"));
    mmSuspendFor = mmTools->addMenu(QStringLiteral("Suspend For"));
    mmSuspendFor->setObjectName(QStringLiteral("mmSuspendFor"));
    m_suspendGroup = new QActionGroup(this);
    m_suspendGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (size_t i = 0; i < kSuspendCaptions.size(); ++i) {
        QAction* item = mmSuspendFor->addAction(QString::fromLatin1(kSuspendCaptions[i]));
        item->setObjectName(QStringLiteral("mmSuspend%1").arg(kSuspendMinutes[i]));
        item->setCheckable(true);
        m_suspendGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { suspendChosen(static_cast<int>(i)); });
        mmSuspendItems.append(item);
    }
    mmSuspendFor->addSeparator();
    mmSuspendClear = mmSuspendFor->addAction(QStringLiteral("Clear"));
    mmSuspendClear->setObjectName(QStringLiteral("mmSuspendClear"));
    connect(mmSuspendClear, &QAction::triggered, this, [this] {
        clearSuspend(m_engine);
        for (QAction* item : std::as_const(mmSuspendItems)) {
            item->setChecked(false);
        }
    });
    connect(mmSuspendFor, &QMenu::aboutToShow, this, &TfmMain::suspendMenuOpening);
    mmInactivate = mmTools->addAction(QStringLiteral("Inactivate"));
    mmInactivate->setObjectName(QStringLiteral("mmInactivate"));
    mmInactivate->setCheckable(true);
    connect(mmInactivate, &QAction::triggered, this,
            [this] { mmInactivate->setChecked(toggleInactivate(m_engine)); });
}

void TfmMain::suspendChosen(int index) {
    setSuspend(m_engine, kSuspendMinutes[static_cast<size_t>(index)]);
    mmSuspendItems[index]->setChecked(true);
}

void TfmMain::suspendMenuOpening() {
    // A suspension that has run out shows no check.
    if (!isSuspended(m_engine)) {
        for (QAction* item : std::as_const(mmSuspendItems)) {
            item->setChecked(false);
        }
    }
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
        if (i == 1) {
            // The download bar takes panel 1's place while mail arrives.
            m_progress = new QProgressBar(bar);
            m_progress->setObjectName(QStringLiteral("DownloadProgress"));
            m_progress->setMinimumWidth(kPanelWidths[1]);
            m_progress->setMaximumWidth(kPanelWidths[1]);
            m_progress->setTextVisible(false);
            m_progress->hide();
            bar->addWidget(m_progress);
        }
    }
}

void TfmMain::setProgress(int count, int total) {
    const bool drawn = total > 0;
    if (drawn) {
        m_progress->setRange(0, total);
        m_progress->setValue(std::clamp(count, 0, total));
    } else {
        m_progress->reset();
    }
    m_progress->setVisible(drawn);
    m_panels[1]->setVisible(!drawn);
}

std::pair<int, int> TfmMain::progress() const {
    if (m_progress->isHidden()) {
        return {0, 0};
    }
    return {m_progress->value(), m_progress->maximum()};
}

void TfmMain::playSound(const QString& file) {
    // A missing or unreadable file plays nothing, with no default sound.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        return;
    }
    if (m_sound == nullptr) {
        m_sound = new QSoundEffect(this);
    }
    m_sound->setSource(QUrl::fromLocalFile(file));
    m_sound->play();
}

void TfmMain::setBusyCursor(bool busy) {
    if (busy == m_busyCursor) {
        return;
    }
    m_busyCursor = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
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
    mmInactivate->setChecked(!profile.JunkActivate);
    m_checkTimer->applyProfile();
}

void TfmMain::applyLanguage(const LanguageFile& language) {
    mmFile->setTitle(mainText(language, 1, QStringLiteral("File")));
    mmSendMail->setText(mainText(language, 5, QStringLiteral("Send Mail")));
    mmCheckMail->setText(mainText(language, 6, QStringLiteral("Check Mail")));
    mmExit->setText(mainText(language, 9, QStringLiteral("Exit")));
    mmTools->setTitle(mainText(language, 37, QStringLiteral("Tools")));
    mmSuspendFor->setTitle(mainText(language, 42, QStringLiteral("Suspend For")));
    for (qsizetype i = 0; i < mmSuspendItems.size(); ++i) {
        mmSuspendItems[i]->setText(
            mainText(language, kFirstSuspendKey + static_cast<int>(i),
                     QString::fromLatin1(kSuspendCaptions[static_cast<size_t>(i)])));
    }
    mmSuspendClear->setText(mainText(language, 54, QStringLiteral("Clear")));
    mmInactivate->setText(mainText(language, 55, QStringLiteral("Inactivate")));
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
    m_checkTimer->start();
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
