#pragma once

// What the import and export windows share: their texts from the language
// file by key with the English default from the library's table, the long
// work run on a worker under a progress window with Cancel, and icons from
// the desktop's theme with the style's own as fallback.

#include "lang/LanguageFile.h"
#include "outside/LibraryTexts.h"
#include "platform/WorkControl.h"
#include "platform/Worker.h"
#include "transfer/TransferControl.h"

#include <QApplication>
#include <QIcon>
#include <QProgressDialog>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <span>

namespace qm {

class TransferTexts {
public:
    TransferTexts(const LanguageFile& file, const char* section,
                  std::span<const LibraryText> table)
        : m_file(file), m_section(QLatin1String(section)), m_table(table) {}
    QString operator()(const char* key) const {
        return m_file.text(m_section, QLatin1String(key),
                           QString::fromUtf8(englishOf(m_table, key)));
    }

private:
    LanguageFile m_file;
    QString m_section;
    std::span<const LibraryText> m_table;
};

inline QIcon transferIcon(const char* themeName, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QLatin1String(themeName),
                            QApplication::style()->standardIcon(fallback));
}

// Runs `work` on a worker; the window stays alive while a progress window
// (shown once the work takes a moment) tells how far it got and its Cancel
// stops it at the next message. Rethrows the work's exception.
template <class R>
R runWithProgress(QWidget* owner, const QString& label, const QString& cancel,
                  std::function<R(const TransferControl&)> work) {
    QProgressDialog progress(label, cancel, 0, 100, owner);
    progress.setWindowTitle(owner->windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    WorkControl workControl;
    workControl.progress = [&progress](int percent) { progress.setValue(percent); };
    QObject::connect(&progress, &QProgressDialog::canceled,
                     [&workControl] { workControl.cancelled = true; });
    TransferControl control;
    control.work = &workControl;
    BackgroundCall<R> call([&control, work = std::move(work)] { return work(control); });
    return call.wait();
}

} // namespace qm
