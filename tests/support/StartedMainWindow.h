#pragma once

// The main window on a profile, once its start-up has run to the end.

#include "ui/TfmMain.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace qm::test {

inline std::unique_ptr<TfmMain> startMainWindow(Engine& engine) {
    auto main = std::make_unique<TfmMain>(engine);
    QSignalSpy secondStage(main.get(), &TfmMain::secondStageDone);
    EXPECT_TRUE(secondStage.wait(10000)) << "the start-up did not finish";
    return main;
}

} // namespace qm::test
