// "libimport.so", loaded beside the program for one call: the Import window,
// modal over the program's main window. The program has saved its index and
// reads the mailbox and the address book again after the call, as the
// result tells.

#include "app/TransferLibrary.h"
#include "ui/TfmImport.h"

#include <QWidget>

extern "C" __attribute__((visibility("default"))) int
ShowImportDLLModal(void* parentWidget, const char* profileFolder) {
    const qm::TransferSetting s = qm::transferSetting(profileFolder);
    qm::TfmImport dialog(s.profileFolder, s.mailbox, s.language,
                         static_cast<QWidget*>(parentWidget));
    dialog.exec();
    return dialog.importedFlags();
}
