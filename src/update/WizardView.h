#pragma once

#include <QString>

namespace qm {

// What the update wizard's window shows while an update transfers its
// files. The window implements it and calls UpdateWizard::CancelBtnClick()
// from its Cancel button; without a window nothing is shown.
class WizardView {
public:
    virtual ~WizardView() = default;
    // At the start of every check: window style and the Cancel button.
    virtual void prepare(bool stayOnTop, bool cancelEnabled, const QString& cancelCaption) = 0;
    virtual void showWizard() = 0;
    virtual void hideWizard() = 0;
    virtual void setStatusLine(const QString& text) = 0; // lblDownloadFile
    virtual void setFileLine(const QString& text) = 0;   // lblFileName
    virtual void setPathLine(const QString& text) = 0;   // the shortened path
    virtual void setFileStatus(const QString& text) = 0; // lblFileStatus
    // The progress bar: `position` of `total`; a total of 0 shows 0..100.
    virtual void setProgress(qint64 position, qint64 total) = 0;
};

class NullWizardView final : public WizardView {
public:
    void prepare(bool, bool, const QString&) override {}
    void showWizard() override {}
    void hideWizard() override {}
    void setStatusLine(const QString&) override {}
    void setFileLine(const QString&) override {}
    void setPathLine(const QString&) override {}
    void setFileStatus(const QString&) override {}
    void setProgress(qint64, qint64) override {}
};

} // namespace qm
