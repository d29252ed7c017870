// boxmend: rebuilds the message records of a damaged mailbox from its mail
// file while the mail program is closed.
//
//   boxmend               the window
//   boxmend --dry-run     prints what a repair would do and changes nothing
//   boxmend --repair-now  repairs at once, without a window
//   boxmend --version     prints the version (no display needed)

#include "MailboxRepair.h"
#include "TfmRepair.h"

#include "mailkit/MailKit.h"
#include "platform/CoreDumps.h"
#include "platform/Error.h"
#include "store/Profile.h"
#include "ui/PlainText.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

using namespace qm::boxmend;

namespace {

// Message boxes for the window.
class BoxPrompts : public qm::Prompts {
public:
    void beep() override { QApplication::beep(); }
    void error(const QString& text) override {
        qm::plainMessageBox(QMessageBox::Critical, QApplication::activeWindow(), title(), text);
    }
    void information(const QString& text) override {
        qm::plainMessageBox(QMessageBox::Information, QApplication::activeWindow(), title(), text);
    }
    void warning(const QString& text) override {
        qm::plainMessageBox(QMessageBox::Warning, QApplication::activeWindow(), title(), text);
    }
    bool confirm(const QString& text) override {
        return qm::plainMessageBox(QMessageBox::Question, QApplication::activeWindow(), title(),
                                   text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    bool confirmWithOptOut(const QString& text, const QString&, bool* dontAskAgain) override {
        if (dontAskAgain) {
            *dontAskAgain = false;
        }
        return confirm(text);
    }
    std::optional<QString> input(const qm::InputRequest&) override { return std::nullopt; }
    bool acceptCertificate(const qm::CertificateQuestion&) override { return false; }

private:
    static QString title() { return QStringLiteral("Repair Quillmar Mailbox"); }
};

// The same words on the terminal, for the runs without a window.
class ConsolePrompts : public qm::Prompts {
public:
    void beep() override {}
    void error(const QString& text) override { say(stderr, text); }
    void information(const QString& text) override { say(stdout, text); }
    void warning(const QString& text) override { say(stderr, text); }
    bool confirm(const QString& text) override {
        say(stderr, text);
        return false;
    }
    bool confirmWithOptOut(const QString& text, const QString&, bool*) override {
        return confirm(text);
    }
    std::optional<QString> input(const qm::InputRequest&) override { return std::nullopt; }
    bool acceptCertificate(const qm::CertificateQuestion&) override { return false; }

    static void say(FILE* to, const QString& text) {
        std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
        std::fflush(to);
    }
};

int dryRun(MailboxRepair& repair, ConsolePrompts& console) {
    const RepairPlan plan = repair.plan();
    if (!plan.mailFileFound) {
        console.error(QString::fromLatin1(texts::CannotFindMailFile));
        console.information(QStringLiteral("A repair would leave the index without messages."));
    } else {
        console.information(QStringLiteral("Messages found: %1").arg(plan.found));
        console.information(QStringLiteral("Keep their folder: %1").arg(plan.counts.keptFolder));
        console.information(QStringLiteral("Stay deleted (purged at the next compaction): %1")
                                .arg(plan.counts.purged));
        console.information(QStringLiteral("Go to the Inbox, unread: %1").arg(plan.counts.toInbox));
        if (plan.linesBeforeFirstMessage > 0) {
            console.information(QStringLiteral("Lines before the first message, not kept: %1")
                                    .arg(plan.linesBeforeFirstMessage));
        }
    }
    if (mailProgramRunning()) {
        console.information(QString::fromLatin1(texts::CloseQuillmar));
    }
    console.information(QStringLiteral("Dry run: no file was changed."));
    return 0;
}

int repairNow(MailboxRepair& repair, ConsolePrompts& console) {
    try {
        const RepairResult result = repair.repair();
        if (result.outcome != RepairResult::Outcome::Done) {
            return 1;
        }
        console.information(QLatin1String(texts::RepairingMessage) +
                            QString::number(result.stored));
        return 0;
    } catch (const qm::Error& e) {
        console.error(e.message());
        return 2;
    }
}

int withoutWindow(int argc, char** argv, bool dry) {
    QCoreApplication app(argc, argv);
    qm::initializeMailKit();
    ConsolePrompts console;
    MailboxRepair repair(repairFolderFor(QCoreApplication::applicationDirPath()), console);
    repair.open();
    console.information(repair.statusText());
    if (!repair.indexFound()) {
        return 1;
    }
    return dry ? dryRun(repair, console) : repairNow(repair, console);
}

} // namespace

int main(int argc, char** argv) {
    qm::disableCoreDumps();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("boxmend %s\n", qm::kProgramVersion);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dry-run") == 0) {
            return withoutWindow(argc, argv, true);
        }
        if (std::strcmp(argv[i], "--repair-now") == 0) {
            return withoutWindow(argc, argv, false);
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("boxmend"));
    qm::initializeMailKit();
    BoxPrompts prompts;
    TfmRepair window(repairFolderFor(QApplication::applicationDirPath()), prompts);
    window.show();
    return app.exec();
}
