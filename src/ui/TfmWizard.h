#pragma once

// The update wizard's window: the status line, the file line, the shortened
// source path, the progress bar with its time line, and Cancel. Thin: the
// work is UpdateWizard's; this window only shows it.

#include "update/WizardView.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qm {

class TtwPatchwell;

// Shortens `text` to `width` pixels: "..." before the last path part, or at
// the end when the path has no separator or the head runs out.
QString pathEllipsis(const QString& text, const QFontMetrics& metrics, int width);

class TfmWizard : public QDialog, public WizardView {
    Q_OBJECT
public:
    explicit TfmWizard(TtwPatchwell& component, QWidget* parent = nullptr);
    ~TfmWizard() override;

    QLabel* lblDownloadFile = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblPath = nullptr;
    QProgressBar* ProgressCurrentFile = nullptr;
    QLineEdit* lblFileStatus = nullptr;
    QPushButton* CancelBtn = nullptr;

    // WizardView
    void prepare(bool stayOnTop, bool cancelEnabled, const QString& cancelCaption) override;
    void showWizard() override;
    void hideWizard() override;
    void setStatusLine(const QString& text) override;
    void setFileLine(const QString& text) override;
    void setPathLine(const QString& text) override;
    void setFileStatus(const QString& text) override;
    void setProgress(qint64 position, qint64 total) override;

    QString fullPathLine() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void reject() override; // Esc and closing act as Cancel

private:
    void CancelBtnClick();
    void showPath();

    TtwPatchwell& m_component;
    QString m_path;
};

} // namespace qm
