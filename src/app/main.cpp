// The mail program's entry: hands a second start over to the running
// instance, or creates the windows and runs.

#include "core/Engine.h"
#include "core/Folders.h"
#include "mailkit/MailKit.h"
#include "platform/CoreDumps.h"
#include "platform/HelperLibrary.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "store/Profile.h"
#include "ui/HtmlPreview.h"
#include "ui/TfmInput.h"
#include "ui/TfmMain.h"
#include "ui/WidgetPrompts.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    qm::disableCoreDumps();
    // Asked from a terminal or a script, where there may be no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Quillmar %s\n", qm::kProgramVersion);
        return 0;
    }
    qm::HtmlPreview::registerSchemes(); // before the application exists
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmar"));

    const QStringList arguments = QApplication::arguments().mid(1);
    qm::SingleInstance instance;
    if (instance.handOver(arguments)) {
        return 0;
    }
    instance.listen();

    qm::initializeMailKit();
    qm::TfmInput input;
    qm::WidgetPrompts prompts(input);
    qm::Engine engine(qm::foldersForProgram(QApplication::applicationDirPath()), prompts);
    // Filter identifiers come from the helper library beside the program.
    engine.setHelperLibrary(std::make_unique<qm::ProgramHelperLibrary>(engine.folders.program));
    qm::TfmMain main(engine);
    if (main.startupFailed()) {
        return 1;
    }

    QObject::connect(&instance, &qm::SingleInstance::commandLineReceived, &main,
                     &qm::TfmMain::processCommandLine);
    QObject::connect(&instance, &qm::SingleInstance::activationRequested, &main,
                     &qm::TfmMain::bringToFront);
    QObject::connect(&instance, &qm::SingleInstance::protocolError, &main,
                     [&prompts](const QString& message) {
                         prompts.beep();
                         prompts.error(message);
                     });
    // The session is ending: whatever dialog is open (it would keep its own
    // event loop going), the window closes the normal way, saving what it
    // must, and every event loop ends; a dialog's question counts as
    // cancelled.
    qm::installTerminationHandler([&main] {
        main.endSession();
        QCoreApplication::exit(0);
    });
    return app.exec();
}
