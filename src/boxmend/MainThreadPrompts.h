#pragma once

// Prompts for work that runs on a worker thread: every question is put on
// the main thread, where the message boxes live, and the worker waits for
// the answer.

#include "platform/Prompts.h"
#include "platform/Worker.h"

namespace qm::boxmend {

class MainThreadPrompts : public Prompts {
public:
    explicit MainThreadPrompts(Prompts& inner) : m_inner(inner) {}

    void beep() override {
        callOnMainThread([this] { m_inner.beep(); });
    }
    void error(const QString& text) override {
        callOnMainThread([&] { m_inner.error(text); });
    }
    void information(const QString& text) override {
        callOnMainThread([&] { m_inner.information(text); });
    }
    void warning(const QString& text) override {
        callOnMainThread([&] { m_inner.warning(text); });
    }
    bool confirm(const QString& text) override {
        return callOnMainThread([&] { return m_inner.confirm(text); });
    }
    bool confirmWithOptOut(const QString& text, const QString& checkText,
                           bool* dontAskAgain) override {
        return callOnMainThread(
            [&] { return m_inner.confirmWithOptOut(text, checkText, dontAskAgain); });
    }
    std::optional<QString> input(const InputRequest& request) override {
        return callOnMainThread([&] { return m_inner.input(request); });
    }
    bool acceptCertificate(const CertificateQuestion& question) override {
        return callOnMainThread([&] { return m_inner.acceptCertificate(question); });
    }

private:
    Prompts& m_inner;
};

} // namespace qm::boxmend
