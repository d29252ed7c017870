// "libquillmar.so", loaded beside the program for one call at a time:
// mailbox backup and restore with their dialogs, and the digest text used
// for filter identifiers. The program loads it into its own process, so the
// dialogs run on the program's application object and event loop.

#include "lang/LanguageFile.h"
#include "outside/LibraryTexts.h"
#include "outside/MailboxBackup.h"
#include "platform/WorkControl.h"
#include "platform/Worker.h"
#include "ui/PlainText.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>

#include <cstring>

namespace qm {
namespace {

// Looks up the dialog texts in the language file, falling back to the built-in English text for
// each key.
class Texts {
public:
    // A null language file is taken as an empty path.
    explicit Texts(const char* languageFile)
        : m_file(QString::fromUtf8(languageFile ? languageFile : "")) {}
    QString operator()(const char* key) const {
        return m_file.text(QLatin1String(kBackupSection), QLatin1String(key),
                           QString::fromUtf8(englishOf(kBackupTexts, key)));
    }

private:
    LanguageFile m_file;
};

// Whatever window is active becomes the parent; with none active, the dialogs open as top-level
// windows.
QWidget* parentWindow() {
    return QApplication::activeWindow();
}

// Runs `work` on a worker while a progress window with Cancel shows how far
// it got; the window stays alive throughout.
BackupOutcome withProgress(const QString& caption, const QString& label, const Texts& t,
                           std::function<BackupOutcome(const BackupProgress&)> work) {
    // The range 0 to 1000 matches the permille values reported below.
    QProgressDialog dialog(label, t("cancel"), 0, 1000, parentWindow());
    dialog.setWindowTitle(caption);
    dialog.setWindowModality(Qt::WindowModal);
    // The window appears only if the work looks as if it will take longer than half a second.
    dialog.setMinimumDuration(500);
    // Reaching 1000 does not hide the window; reset() below closes it once the work has returned.
    dialog.setAutoReset(false);
    WorkControl control;
    control.progress = [&dialog](int permille) { dialog.setValue(permille); };
    // Cancel only sets a flag, which the worker reads at its next progress report.
    QObject::connect(&dialog, &QProgressDialog::canceled, [&control] { control.cancelled = true; });
    BackgroundCall<BackupOutcome> call([&control, work = std::move(work)] {
        return work([&control](qint64 done, qint64 total) {
            // Progress is converted to permille and capped at 1000: 250 done of 1000 gives 250,
            // and an unknown total of 0 gives 0. The callback returns false once Cancel has been
            // pressed.
            control.report(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
            return !control.cancelled.load();
        });
    });
    BackupOutcome out = call.wait();
    dialog.reset();
    return out;
}

QString suggestedBackupPath(const QString& mailboxBase) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::homePath();
    }
    // The path is the folder, the mailbox's file name, today's ISO date and the backup suffix; a
    // base ending in "Mail" gives "<folder>/Mail-YYYY-MM-DD" followed by the suffix.
    return folder + QStringLiteral("/%1-%2%3")
                        .arg(QFileInfo(mailboxBase).fileName(),
                             QDate::currentDate().toString(Qt::ISODate),
                             QLatin1String(kBackupSuffix));
}

QString backupFilter(const Texts& t) {
    // The label comes from the language file and the pattern from the suffix, as "<label>
    // (*<suffix>)".
    return t("filter") + QStringLiteral(" (*%1)").arg(QLatin1String(kBackupSuffix));
}

} // namespace
} // namespace qm

using namespace qm;

extern "C" {

__attribute__((visibility("default"))) void BackupMailbox(const char* languageFile,
                                                          const char* mailboxBase) {
    const Texts t(languageFile);
    const QString base = QString::fromUtf8(mailboxBase);
    const QString caption = t("backupcaption");
    QString path = QFileDialog::getSaveFileName(parentWindow(), caption, suggestedBackupPath(base),
                                                backupFilter(t));
    // The save dialog was dismissed, so nothing happens.
    if (path.isEmpty()) {
        return;
    }
    if (!path.endsWith(QLatin1String(kBackupSuffix))) {
        path += QLatin1String(kBackupSuffix);
    }
    const BackupOutcome out =
        withProgress(caption, t("backingup"), t, [base, path](const BackupProgress& progress) {
            return writeBackup(base, path, progress);
        });
    if (out.ok) {
        // replace() rather than arg() is used, so only "%1" in the translated text is affected.
        QMessageBox::information(parentWindow(), caption,
                                 t("backupdone").replace(QLatin1String("%1"), path));
    } else if (!out.cancelled) {
        QMessageBox::critical(parentWindow(), caption,
                              t("backupfailed") + QStringLiteral("\n\n") + out.error);
    }
}

// Returns 1 only when the restore completed; dismissing a dialog, declining the confirmation, a
// failed check, a cancel or a failure all give 0.
__attribute__((visibility("default"))) unsigned char RestoreMailbox(const char* languageFile,
                                                                    const char* mailboxBase) {
    const Texts t(languageFile);
    const QString base = QString::fromUtf8(mailboxBase);
    const QString caption = t("restorecaption");
    const QString path = QFileDialog::getOpenFileName(
        parentWindow(), caption, QFileInfo(suggestedBackupPath(base)).absolutePath(),
        backupFilter(t));
    if (path.isEmpty()) {
        return 0;
    }
    if (QMessageBox::question(parentWindow(), caption, t("restoreconfirm")) != QMessageBox::Yes) {
        return 0;
    }
    // Read through first: nothing is written unless the whole backup holds
    // together and fits on the disk.
    RestorePlan plan;
    const BackupOutcome checked = withProgress(caption, t("checking"), t,
                                               [&plan, base, path](const BackupProgress& progress) {
                                                   // plan is filled on the worker and read only after
                                                   // withProgress() returns, which waits for the work
                                                   // to end.
                                                   plan = planRestore(path, base, progress);
                                                   BackupOutcome o;
                                                   o.ok = plan.ok;
                                                   o.cancelled = plan.cancelled;
                                                   o.error = plan.error;
                                                   return o;
                                               });
    if (!checked.ok) {
        if (!checked.cancelled) {
            plainMessageBox(QMessageBox::Critical, parentWindow(), caption,
                            t("restorefailed") + QStringLiteral("\n\n") + checked.error);
        }
        return 0;
    }
    // Filter rules act on every message that arrives (forwarding rules send
    // it on): the user sees what would be put in place, forwarding first.
    const QList<FilterRuleSummary> rules = filterRulesOf(plan.filters);
    if (!rules.isEmpty()) {
        QStringList lines;
        for (const FilterRuleSummary& rule : rules) {
            QString line =
                rule.forwardsTo.isEmpty()
                    ? rule.name
                    : t("forwardsto").arg(rule.name, rule.forwardsTo.join(QStringLiteral(", ")));
            if (!rule.enabled) {
                // The "disabled" text wraps the line built so far as its %1.
                line = t("disabled").arg(line);
            }
            lines << QStringLiteral("\u2022 ") + line;
        }
        // Any answer but Yes, including closing the box, sets keepFilters; No is the default
        // button.
        plan.keepFilters = plainMessageBox(QMessageBox::Question, parentWindow(), caption,
                                           t("filtershead") + QStringLiteral("\n\n") +
                                               lines.join(QLatin1Char('\n')) +
                                               QStringLiteral("\n\n") + t("filtersask"),
                                           QMessageBox::Yes | QMessageBox::No,
                                           QMessageBox::No) != QMessageBox::Yes;
    }
    const BackupOutcome out = withProgress(caption, t("restoring"), t,
                                           [base, path, &plan](const BackupProgress& progress) {
                                               // The same plan, with the user's filter choice,
                                               // drives the actual restore.
                                               return restoreBackup(path, base, progress, &plan);
                                           });
    if (!out.ok && !out.cancelled) {
        plainMessageBox(QMessageBox::Critical, parentWindow(), caption,
                        t("restorefailed") + QStringLiteral("\n\n") + out.error);
    }
    return out.ok ? 1 : 0;
}

__attribute__((visibility("default"))) void GetMD5(const char* input, char* output) {
    const QByteArray hex =
        QCryptographicHash::hash(QByteArray(input ? input : ""), QCryptographicHash::Md5)
            .toHex()
            .toUpper();
    // Writes 32 uppercase hex digits and a terminating NUL, so output must have room for 33 bytes;
    // a null input is hashed as empty text.
    std::memcpy(output, hex.constData(), 32);
    output[32] = '\0';
}

} // extern "C"
