/*
 * A dialog that runs a mailbox repair. Showing it for the first time queues FormShow, which opens
 * the mailbox and may disable repairing. Clicking Repair Mailbox runs MailboxRepair::repair
 * through runBlocking, while m_repairing keeps the window open and progress counts are queued back
 * to the window's thread. When the repair ends, the dialog reports either the error or the
 * outcome.
 */
#include "TfmRepair.h"

#include "platform/Error.h"
#include "platform/Worker.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qm::boxmend {

namespace {
const char* const kCaption = "Repair Quillmar Mailbox";
const char* const kInfo =
    "This utility will scan your current mailbox to recreate the index. An attempt will be "
    "made to place messages in the proper folders, or as UNREAD in your Inbox. IT IS STRONGLY "
    "RECOMMENDED YOU BACKUP YOUR MAILBOX BEFORE ATTEMPTING THIS REPAIR, AND CLOSE QUILLMAR.";
// Fixed width of the information text, in pixels.
constexpr int kTextWidth = 420;
} // namespace

TfmRepair::TfmRepair(const QString& profileFolder, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_prompts(prompts), m_repair(profileFolder, m_prompts) {
    setWindowTitle(QString::fromLatin1(kCaption));
    setObjectName(QStringLiteral("fmRepair"));

    lInfo = new QLabel(QString::fromLatin1(kInfo), this);
    lInfo->setWordWrap(true);
    // A wrapped label gets no height for its width from the layout: give it
    // the height of its text at a fixed width.
    lInfo->setFixedWidth(kTextWidth);
    lInfo->setFixedHeight(lInfo->heightForWidth(kTextWidth));
    // This placeholder stays until FormShow puts in the real status.
    lStatus = new QLabel(QLatin1String(texts::MailboxName) + QLatin1Char(' '), this);
    btnRepair = new QPushButton(QStringLiteral("Repair Mailbox"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRepair);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lInfo);
    layout->addSpacing(8);
    layout->addWidget(lStatus);
    layout->addStretch();
    layout->addLayout(buttons);
    // The window takes the size of its layout, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnRepair, &QPushButton::clicked, this, &TfmRepair::btnRepairClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfmRepair::btnCancelClick);
}

void TfmRepair::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // showEvent runs on every show; centering and FormShow happen on the first one only.
    if (m_opened) {
        return;
    }
    m_opened = true;
    adjustSize();
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    // After the window is up, so that a message box has it to sit on.
    QMetaObject::invokeMethod(this, &TfmRepair::FormShow, Qt::QueuedConnection);
}

void TfmRepair::closeEvent(QCloseEvent* event) {
    // The files are being replaced: the window goes when the repair is done.
    if (m_repairing) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfmRepair::FormShow() {
    m_repair.open();
    lStatus->setText(m_repair.statusText());
    // Repair is possible only with an index, and even then not while the mail program runs.
    btnRepair->setEnabled(m_repair.indexFound());
    if (m_repair.refuseWhileMailProgramRuns()) {
        btnRepair->setEnabled(false);
    }
}

void TfmRepair::showCount(qint64 stored) {
    lStatus->setText(QLatin1String(texts::RepairingMessage) + QString::number(stored));
}

void TfmRepair::btnRepairClick() {
    btnRepair->setEnabled(false);
    btnCancel->setEnabled(false);
    // Set before the run starts, so that closing is refused and queued counts get shown.
    m_repairing = true;
    RepairResult result;
    bool failed = false;
    try {
        result = runBlocking([this] {
            return m_repair.repair([this](qint64 stored) {
                m_count = stored;
                // At most one count update is queued at a time, and it shows the latest m_count.
                // If 500 messages are stored before the window's thread gets to the post, one
                // update shows 500; after the flag is reset, the next store queues another.
                if (!m_countPosted.exchange(true)) {
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            m_countPosted = false;
                            // A post that arrives after the repair finished would otherwise
                            // overwrite the final status.
                            if (m_repairing) {
                                showCount(m_count);
                            }
                        },
                        Qt::QueuedConnection);
                }
            });
        });
    } catch (const Error& e) {
        failed = true;
        m_prompts.beep();
        m_prompts.error(e.message());
    }
    // Cleared before the outcome is handled, so that close() below is not refused by closeEvent.
    m_repairing = false;
    if (failed) {
        // After an error the status goes back to the mailbox name, and Repair stays disabled.
        lStatus->setText(m_repair.statusText());
    } else {
        switch (result.outcome) {
        // The window closes at once, skipping the Close button set-up below.
        case RepairResult::Outcome::NewMailFileFailed:
            close();
            return;
        case RepairResult::Outcome::MailboxNotFound:
            lStatus->setText(QString::fromLatin1(texts::CannotFindMailbox));
            break;
        case RepairResult::Outcome::MailProgramRunning:
            break;
        case RepairResult::Outcome::Done:
            // The result's count is final; queued updates still pending are dropped because
            // m_repairing is now false.
            showCount(result.stored);
            break;
        }
    }
    // Repair is never enabled again here, so another repair needs the dialog opened anew.
    btnCancel->setText(QStringLiteral("Close"));
    btnCancel->setEnabled(true);
}

void TfmRepair::btnCancelClick() {
    close();
}

} // namespace qm::boxmend
