// "libexport.so", loaded beside the program for one call: the Export
// window, modal over the program's main window. It only reads the mailbox
// and the address book, which the program has saved before the call.

#include "app/TransferLibrary.h"
#include "ui/TfmExport.h"

#include <QWidget>

extern "C" __attribute__((visibility("default"))) void
ShowExportDLLModal(void* parentWidget, const char* profileFolder) {
    const qm::TransferSetting s = qm::transferSetting(profileFolder);
    qm::TfmExport dialog(s.profileFolder, s.mailbox, s.language,
                         static_cast<QWidget*>(parentWidget));
    dialog.exec();
}
