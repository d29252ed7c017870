#pragma once

// The repair program's one window: what the repair does, the mailbox it
// works on, and the buttons to start it or leave.

#include "MailboxRepair.h"
#include "MainThreadPrompts.h"

#include <QWidget>

#include <atomic>

class QLabel;
class QPushButton;

namespace qm::boxmend {

class TfmRepair : public QWidget {
    Q_OBJECT
public:
    // Works on the mailbox of `profileFolder`, asking the user through
    // `prompts` (message boxes in the program).
    TfmRepair(const QString& profileFolder, Prompts& prompts, QWidget* parent = nullptr);

    QLabel* lInfo = nullptr;
    QLabel* lStatus = nullptr;
    QPushButton* btnRepair = nullptr;
    QPushButton* btnCancel = nullptr;

    // True while a repair runs.
    bool isRepairing() const { return m_repairing; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void btnRepairClick();
    void btnCancelClick();
    void showCount(qint64 stored);

    MainThreadPrompts m_prompts;
    MailboxRepair m_repair;
    bool m_opened = false;
    bool m_repairing = false;
    // The newest count from the worker, and whether a paint of it is already
    // on its way: the label follows the count without an event per message.
    std::atomic<qint64> m_count{0};
    std::atomic<bool> m_countPosted{false};
};

} // namespace qm::boxmend
