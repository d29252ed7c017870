/*
 * Dialog for picking a folder from a tree that a FolderTreeModel builds over the mailbox. The
 * constructor makes the model a child of the dialog and wires OK, Cancel and double-click to
 * accept or reject. pick sets the texts from the language file, builds the tree, makes current the
 * folder whose KeyRole equals currentKey (or the first row), runs modally, and returns the key of
 * the current row when accepted.
 */
#include "TfmTree.h"

#include "FolderTreeView.h"

#include "mailbox/FolderTreeModel.h"
#include "lang/LanguageFile.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

TfmTree::TfmTree(TtwMailBox& mailbox, QWidget* parent)
    : QDialog(parent), m_model(new FolderTreeModel(mailbox, this)), m_label(new QLabel(this)),
      m_tree(new FolderTreeView(m_model, this)) {
    setObjectName(QStringLiteral("fmTree"));
    // The tree only picks a folder here, so nothing can be dropped onto it.
    m_tree->setAcceptDrops(false);
    m_label->setBuddy(m_tree);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double-clicking a folder accepts at once, just as OK does.
    connect(m_tree, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_label);
    box->addWidget(m_tree, 1);
    box->addWidget(buttons);
    resize(280, 360);
}

TfmTree::~TfmTree() = default;

std::optional<QString> TfmTree::pick(const QString& currentKey, const LanguageFile& language) {
    setWindowTitle(
        language.text(QStringLiteral("tree"), QStringLiteral("form"), QStringLiteral("Mailbox")));
    m_label->setText(language.text(QStringLiteral("tree"), QStringLiteral("label1"),
                                   QStringLiteral("Select folder")));
    // Relies on the object name "buttons" given to the box in the constructor.
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)
        ->setText(
            language.text(QStringLiteral("buttons"), QStringLiteral("ok"), QStringLiteral("Ok")));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(language.text(QStringLiteral("buttons"), QStringLiteral("cancel"),
                                QStringLiteral("Cancel")));
    // Built here, each time pick runs, before the search below and before expanding.
    m_model->BuildFolderTree();
    m_tree->expandAll();
    // Searches the whole tree from the first top-level row and keeps the first exact match. When
    // there is none, the first row is used.
    const QModelIndexList found =
        m_model->match(m_model->index(0, 0), FolderTreeModel::KeyRole, currentKey, 1,
                       Qt::MatchExactly | Qt::MatchRecursive);
    const QModelIndex current = found.isEmpty() ? m_model->index(0, 0) : found.first();
    m_tree->setCurrentIndex(current);
    m_tree->setFocus();
    // Nothing comes back when the dialog is cancelled or no row is current.
    if (exec() != QDialog::Accepted || !m_tree->currentIndex().isValid()) {
        return std::nullopt;
    }
    return m_tree->currentIndex().data(FolderTreeModel::KeyRole).toString();
}

} // namespace qm
