#pragma once

// The folder picker: a copy of the folder tree with the current folder
// chosen; OK gives the folder picked.

#include <QDialog>

#include <optional>

class QLabel;
class QTreeView;

namespace qm {

class FolderTreeModel;
class LanguageFile;
class TtwMailBox;

class TfmTree : public QDialog {
    Q_OBJECT
public:
    TfmTree(TtwMailBox& mailbox, QWidget* parent = nullptr);
    ~TfmTree() override;

    // The key of the folder picked, starting at `currentKey`; nothing when
    // cancelled.
    std::optional<QString> pick(const QString& currentKey, const LanguageFile& language);

    QTreeView* tree() const { return m_tree; }

private:
    FolderTreeModel* m_model;
    QLabel* m_label;
    QTreeView* m_tree;
};

} // namespace qm
