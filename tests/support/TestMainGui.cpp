// Runs the GoogleTest cases of a window test program inside a QApplication
// (offscreen unless a display is asked for).
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qm::test::keepOffTheSessionBus();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const qm::test::TestProgramDesktop desktop;
    return RUN_ALL_TESTS();
}
