#pragma once

// The attachments dialog of the shown message: its files with name, size
// and type, and Save, Open, Delete All and Close.

#include "mailbox/ShownMessage.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;

namespace qm {

class LanguageFile;

class TfmAttachments : public QDialog {
    Q_OBJECT
public:
    explicit TfmAttachments(const LanguageFile& language, QWidget* parent = nullptr);

    // What the buttons do, with the names of the selected files.
    std::function<void(const QStringList&)> onSave;
    std::function<void(const QStringList&)> onOpen;
    std::function<bool()> onDeleteAll; // true closes the dialog

    void showAttachments(const QList<SavedAttachment>& attachments);
    QTreeWidget* list() const { return m_list; }
    QStringList selectedNames() const;
    // The question before opening a file that could run a program.
    QString runnableWarning() const { return m_runnableWarning; }

private:
    QTreeWidget* m_list;
    QString m_runnableWarning;
};

} // namespace qm
