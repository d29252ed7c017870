// Runs the GoogleTest cases of a program that shows the main window and its
// HTML preview: the preview's URL schemes are registered before the
// QApplication exists, as the program itself does.
#include "ui/HtmlPreview.h"

#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qm::test::keepOffTheSessionBus();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qm::HtmlPreview::registerSchemes();
    QApplication app(argc, argv);
    const qm::test::TestProgramDesktop desktop;
    return RUN_ALL_TESTS();
}
