#pragma once

// The update wizard's work: fetch the description, decide, ask, download
// and verify the files, write the installation information file, start the
// updater and let the program end; after the restart, read back what the
// updater did. Every step goes to the update log.

#include "InetTransfer.h"
#include "UpdateDescription.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace qm {

class TtwPatchwell;
class WizardView;

// How a check ended.
enum class CheckOutcome {
    Inactive,      // `Active` off
    SystemInstall, // the program folder cannot be written to
    NoDescription, // the description could not be fetched or read
    NoUpdate,      // nothing newer
    Declined,      // the user said No (upgrade question or restart announcement)
    Refused,       // unsigned, wrongly signed, a file that does not match, a bad target
    Failed,        // a transfer failed
    Cancelled,     // the user cancelled a transfer
    Redirected,    // the address of the new version was opened
    Installing,    // the updater was started
};

class UpdateWizard {
public:
    explicit UpdateWizard(TtwPatchwell& owner);
    ~UpdateWizard();

    void attachView(WizardView* view);
    WizardView& view() const { return *m_view; }

    CheckOutcome Check();
    // Reads the installation information file back. At start-up an update
    // that did not complete is rolled back. True when it was read.
    bool ReadBackInstallInfo(bool atStartup);
    // The Cancel button: with `WarnOnCancel` the user confirms first.
    void CancelBtnClick();

    // The description of the last check.
    const TpwServer& description() const { return m_server; }
    // 1-based number of the file being transferred.
    int fileNumber() const { return m_fileNumber; }
    bool downloadRunning() const { return m_downloading; }
    // The destination of a description file; empty for a target this
    // program never writes to.
    QString destinationOf(const TServerFile& file) const;

private:
    void prepare();
    void evaluate(CheckOutcome& outcome);
    CheckOutcome update();
    bool ask();
    CheckOutcome transferFiles(bool network);
    void deleteDownloadedFiles();
    CheckOutcome installByUpdater();
    CheckOutcome installBySetup();
    bool startUpdater(int mode);
    TransferSettings transferSettings(bool forDescription) const;
    TransferResult runTransfer(bool network, const QString& source, const QString& target,
                               const TransferSettings& settings);
    void showTransferFailure(const TransferResult& result, const QString& fileName);
    void refuse(const QString& text);
    // A file the update needs is not there: said as the settings ask, and
    // what was downloaded is removed.
    CheckOutcome fileMissing(const QString& text);
    void progress(qint64 done, qint64 total, qint64 startMs);
    void Log(const QString& text) const;

    TtwPatchwell& m_owner;
    WizardView* m_view;
    TpwServer m_server;
    QStringList m_hashes;
    int m_fileNumber = 0;
    bool m_installing = false;
    bool m_downloading = false;
    std::atomic<bool> m_cancel{false};
    // Progress reports from the transfer's thread, passed to this one.
    QObject m_home;
    std::atomic<qint64> m_done{0}, m_total{0}, m_start{0};
    std::atomic<bool> m_progressQueued{false};
};

} // namespace qm
