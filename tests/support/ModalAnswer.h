#pragma once

// Answers the next modal window of a test the way a person would: `steps`
// run once the window is up (it is looked for every 20 ms, for at most
// `deadlineMs`), and a window the steps left open is closed, so that
// neither a failed step nor a window that never came can hold the test.
// Either of these fails the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace qm::test {

template <typename Window = QDialog>
void answerNextModal(std::function<void(Window*)> steps, int deadlineMs = 10000) {
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* poll = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before) {
            if ((*waited += poll->interval()) > deadlineMs) {
                poll->stop();
                poll->deleteLater();
                ADD_FAILURE() << "the expected window did not come up";
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        auto* window = qobject_cast<Window*>(modal);
        if (!window) {
            ADD_FAILURE() << "another window came up: " << modal->metaObject()->className();
        } else {
            steps(window);
        }
        if (modal->isVisible()) {
            ADD_FAILURE() << "the window stayed open";
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->done(QDialog::Rejected);
            } else {
                modal->close();
            }
        }
    });
    poll->start();
}

} // namespace qm::test
