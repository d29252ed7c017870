/*
 * A Prompts implementation for tests. Each question pops its answer from the front of its own
 * queue, so answers are used in the order the test pushed them. Each call, including beep(), is
 * recorded in `log` or in `beeps` before anything is answered, so a test can check both what was
 * asked and in what order. When a queue is empty, the test fails but keeps running with a refusal:
 * false, or no input, as if Cancel were pressed.
 */
#pragma once

#include "platform/Prompts.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace qm::test {

// Answers the engine's questions from a script and records everything it
// was told, in order ("error: ...", "confirm: ...", ...).
class ScriptedPrompts : public Prompts {
public:
    std::deque<bool> confirmations;            // answers to confirm()
    std::deque<std::optional<QString>> inputs; // answers to input(); nullopt = Cancel
    std::deque<bool> certificateAnswers;       // answers to acceptCertificate()
    // Read only by confirmWithOptOut, and written to the caller's flag whenever it passes a
    // non-null pointer.
    bool optOutChecked = false;                // state of "Don't ask me this again"
    QStringList log;
    int beeps = 0;
    // A full copy of each request given to input(), in order, for checks beyond the caption and
    // label in the log.
    std::vector<InputRequest> inputRequests;

    void beep() override { ++beeps; }
    void error(const QString& text) override { log << QStringLiteral("error: ") + text; }
    void information(const QString& text) override {
        log << QStringLiteral("information: ") + text;
    }
    void warning(const QString& text) override { log << QStringLiteral("warning: ") + text; }
    bool confirm(const QString& text) override {
        log << QStringLiteral("confirm: ") + text;
        return pop(confirmations, false);
    }
    bool confirmWithOptOut(const QString& text, const QString& checkText,
                           bool* dontAskAgain) override {
        // This uses the same "confirm: " prefix as confirm(), with the check text in brackets,
        // e.g. "confirm: Delete? [Don't ask me this again]".
        log << QStringLiteral("confirm: ") + text + QStringLiteral(" [") + checkText +
                   QLatin1Char(']');
        if (dontAskAgain) {
            *dontAskAgain = optOutChecked;
        }
        return pop(confirmations, false);
    }
    std::optional<QString> input(const InputRequest& request) override {
        log << QStringLiteral("input: ") + request.caption + QStringLiteral(" / ") + request.label;
        inputRequests.push_back(request);
        return pop(inputs, std::optional<QString>());
    }
    bool acceptCertificate(const CertificateQuestion& q) override {
        log << QStringLiteral("certificate: ") + q.host;
        return pop(certificateAnswers, false);
    }

private:
    // ADD_FAILURE does not stop the test, so the engine goes on with `fallback` and later checks
    // still run.
    template <class T> static T pop(std::deque<T>& q, T fallback) {
        if (q.empty()) {
            ADD_FAILURE() << "the engine asked a question the test did not expect";
            return fallback;
        }
        const T v = q.front();
        q.pop_front();
        return v;
    }
};

} // namespace qm::test
