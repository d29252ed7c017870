// Runs the GoogleTest cases of one test program inside a QCoreApplication,
// so that code using events, timers and worker threads runs as it does in
// the program. A program that needs widgets defines QM_TEST_GUI_APP.
#include "support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qm::test::keepOffTheSessionBus();
    QCoreApplication app(argc, argv);
    const qm::test::TestProgramDesktop desktop;
    return RUN_ALL_TESTS();
}
