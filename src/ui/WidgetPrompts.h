/*
 * Declares the Prompts implementation built on Qt message boxes, which sends text input to a
 * TfmInput that it only refers to.
 */
#pragma once

#include "platform/Prompts.h"

namespace qm {

class TfmInput;

// The engine's questions answered with message boxes and the input dialog.
class WidgetPrompts : public Prompts {
public:
    // Stores a reference only, so the TfmInput must outlive this object.
    explicit WidgetPrompts(TfmInput& input) : m_input(input) {}

    void beep() override;
    void error(const QString& text) override;
    void information(const QString& text) override;
    void warning(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmRisky(const QString& text) override;
    bool confirmWithOptOut(const QString& text, const QString& checkText,
                           bool* dontAskAgain) override;
    std::optional<QString> input(const InputRequest& request) override;
    bool acceptCertificate(const CertificateQuestion& question) override;

private:
    TfmInput& m_input;
};

} // namespace qm
