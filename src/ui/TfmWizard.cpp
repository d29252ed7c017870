/*
 * Shortens the update wizard's source path to fit its label and shows the dialog that the update
 * component drives through the WizardView methods. The constructor builds the widgets and only
 * then attaches itself to the component; the destructor detaches it again. The full path stays in
 * m_path, and the shortened form is worked out again on every resize, so widening the window shows
 * more of it. Cancel, Esc and closing all go to the component's wizard, and only while the Cancel
 * button is enabled.
 */
#include "TfmWizard.h"

#include "update/TtwPatchwell.h"
#include "update/UpdateWizard.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <QPushButton>

namespace qm {

// A text that already fits is returned unchanged, so short paths never gain dots.
QString pathEllipsis(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString dots = QStringLiteral("...");
    const auto endEllipsis = [&] {
        QString t = text;
        while (!t.isEmpty() && metrics.horizontalAdvance(t + dots) > width) {
            t.chop(1);
        }
        return t + dots;
    };
    // Both separator kinds are checked, and the later one wins; when neither is present
    // lastIndexOf gives -1 for both.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    if (cut < 0) {
        return endEllipsis();
    }
    QString head = text.left(cut);
    const QString tail = text.mid(cut);
    // The head is chopped before the first test, because the whole text was already too wide. If
    // even an empty head with the tail does not fit, the dots move to the end. When nothing fits
    // at all, endEllipsis returns "..." alone, even if that is wider than `width`.
    while (!head.isEmpty()) {
        head.chop(1);
        if (metrics.horizontalAdvance(head + dots + tail) <= width) {
            return head + dots + tail;
        }
    }
    return endEllipsis();
}

TfmWizard::TfmWizard(TtwPatchwell& component, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_component(component) {
    setObjectName(QStringLiteral("fmWizard"));
    setWindowTitle(component.msg(msgTitle));
    setModal(false);
    resize(454, 180);
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    QIcon picture = QIcon::fromTheme(QStringLiteral("system-software-update"),
                                     QApplication::windowIcon());
    if (picture.isNull()) {
        picture = style()->standardIcon(QStyle::SP_ArrowDown);
    }
    icon->setPixmap(picture.pixmap(32, 32));
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    lblDownloadFile = new QLabel(QStringLiteral("File %s of %s"), this);
    lblDownloadFile->setObjectName(QStringLiteral("lblDownloadFile"));
    lblFileName = new QLabel(this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblPath = new QLabel(this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setMinimumWidth(64);
    // An ignored horizontal size means a long path cannot widen the dialog; the label takes the
    // width the layout gives it, and pathEllipsis fits the text to that.
    lblPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ProgressCurrentFile = new QProgressBar(this);
    ProgressCurrentFile->setObjectName(QStringLiteral("ProgressCurrentFile"));
    ProgressCurrentFile->setRange(0, 100);
    lblFileStatus = new QLineEdit(this);
    lblFileStatus->setObjectName(QStringLiteral("lblFileStatus"));
    lblFileStatus->setReadOnly(true);
    lblFileStatus->setFrame(false);
    // Read like the lines above it, not as a field to type into.
    QPalette flat = lblFileStatus->palette();
    flat.setColor(QPalette::Base, flat.color(QPalette::Window));
    lblFileStatus->setPalette(flat);
    lblFileStatus->setFocusPolicy(Qt::NoFocus); // the focus stays on the bar
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    CancelBtn = new QPushButton(component.msg(msgCancelCaption), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    grid->addWidget(lblDownloadFile, 0, 1);
    grid->addWidget(lblFileName, 1, 1);
    grid->addWidget(lblPath, 2, 1);
    grid->addWidget(ProgressCurrentFile, 3, 1);
    grid->addWidget(lblFileStatus, 4, 1);
    grid->addWidget(bevel, 5, 0, 1, 2);
    grid->addWidget(CancelBtn, 6, 1, Qt::AlignRight);
    connect(CancelBtn, &QPushButton::clicked, this, &TfmWizard::CancelBtnClick);
    // Attaching comes last, so every widget the component's calls reach already exists.
    component.attachView(this);
}

TfmWizard::~TfmWizard() {
    m_component.attachView(nullptr);
}

void TfmWizard::prepare(bool stayOnTop, bool cancelEnabled, const QString& cancelCaption) {
    // In Qt, changing a window flag on a visible window hides it; showWizard's show() brings it
    // back.
    setWindowFlag(Qt::WindowStaysOnTopHint, stayOnTop);
    CancelBtn->setEnabled(cancelEnabled);
    CancelBtn->setText(cancelCaption);
    setWindowTitle(m_component.msg(msgTitle));
}

void TfmWizard::showWizard() {
    show();
    raise();
}

void TfmWizard::hideWizard() {
    hide();
}

void TfmWizard::setStatusLine(const QString& text) {
    lblDownloadFile->setText(text);
}

void TfmWizard::setFileLine(const QString& text) {
    lblFileName->setText(text);
}

void TfmWizard::setPathLine(const QString& text) {
    m_path = text;
    showPath();
}

void TfmWizard::setFileStatus(const QString& text) {
    lblFileStatus->setText(text);
}

void TfmWizard::setProgress(qint64 position, qint64 total) {
    // The bar counts in kilobytes, so files past 2 GB still fit its range.
    if (total <= 0) {
        ProgressCurrentFile->setRange(0, 100);
        ProgressCurrentFile->setValue(0);
        return;
    }
    // The +1 keeps the maximum above zero: a 500-byte file gives range 0..1 with value 0. A 3 GB
    // file gives 3145728 + 1.
    ProgressCurrentFile->setRange(0, int(std::min<qint64>(total / 1024 + 1, INT_MAX)));
    ProgressCurrentFile->setValue(int(std::min<qint64>(position / 1024, INT_MAX)));
}

void TfmWizard::showPath() {
    lblPath->setText(pathEllipsis(m_path, lblPath->fontMetrics(), lblPath->width()));
    // The tooltip always shows the full path, however much the label cut it.
    lblPath->setToolTip(m_path);
}

void TfmWizard::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The new width may fit more or less of the path, so the shortened form is made again.
    showPath();
}

void TfmWizard::reject() {
    // While Cancel is disabled, Esc and the close request are swallowed and the dialog stays open.
    if (CancelBtn->isEnabled()) {
        CancelBtnClick();
    }
}

void TfmWizard::CancelBtnClick() {
    m_component.wizard().CancelBtnClick();
}

} // namespace qm
