// Blocking work on a worker thread while the main thread keeps serving its
// events, and questions carried back to the main thread meanwhile.

#include "platform/Worker.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTimer>

#include <atomic>

using namespace qm;

TEST(Worker, ResultComesBackFromAnotherThread) {
    QThread* const main = QThread::currentThread();
    QThread* ranOn = nullptr;
    const QString r = runBlocking([&] {
        ranOn = QThread::currentThread();
        return QStringLiteral("done");
    });
    EXPECT_EQ(r, QStringLiteral("done"));
    EXPECT_NE(ranOn, main);

    bool ran = false;
    runBlocking([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(Worker, FailureIsRethrownOnTheCallingThread) {
    try {
        runBlocking([]() -> int { throw Error(QStringLiteral("Connection refused")); });
        FAIL() << "no exception";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Connection refused"));
    }
    EXPECT_THROW(runBlocking([] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(Worker, EventsKeepRunningWhileTheWorkWaits) {
    // The timer can only fire if the caller's event loop runs while the
    // work is blocked; the work waits until it has.
    QSemaphore fired;
    QTimer::singleShot(10, [&] { fired.release(); });
    const bool sawTimer = runBlocking([&] { return fired.tryAcquire(1, 10000); });
    EXPECT_TRUE(sawTimer);
}

TEST(Worker, QuestionFromTheWorkIsAnsweredOnTheMainThread) {
    QThread* const main = QThread::currentThread();
    std::atomic<QThread*> askedOn = nullptr;
    const int answer = runBlocking([&] {
        return callOnMainThread([&] {
            askedOn = QThread::currentThread();
            return 42;
        });
    });
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(askedOn.load(), main);
    // Called on the main thread itself it simply runs.
    EXPECT_EQ(callOnMainThread([] { return 7; }), 7);
}
