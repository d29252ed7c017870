/*
 * Lists a message's saved attachments and passes the names of the selected ones to the caller's
 * onSave and onOpen callbacks. Whether the dialog closes after Delete All depends on what
 * onDeleteAll returns. The constructor takes its texts from the language file and connects the
 * buttons. showAttachments fills the list and replaces it on each call. Each callback is checked
 * before use, so an unset one makes its button do nothing.
 */
#include "TfmAttachments.h"

#include "Icons.h"

#include "lang/LanguageFile.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm {

namespace {
// The order must match the item texts built in showAttachments. ContentID and Path stay hidden but
// keep their data on each row.
enum Column { cName, cSize, cType, cContentId, cPath };
}

TfmAttachments::TfmAttachments(const LanguageFile& language, QWidget* parent)
    : QDialog(parent), m_list(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("fmAttachments"));
    // Looks up a text by section and key, falling back to the English text when the language file
    // has none.
    const auto text = [&language](const char* section, const char* key, const char* fallback) {
        return language.text(QString::fromLatin1(section), QString::fromLatin1(key),
                             QString::fromLatin1(fallback));
    };
    setWindowTitle(text("attachments", "form", "Attachments"));
    m_runnableWarning = text("attachments", "runnable", kRunnableWarning);
    m_list->setObjectName(QStringLiteral("GridView"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels(
        {text("attachments", "filename", "File Name"), text("attachments", "size", "Size"),
         text("attachments", "type", "Type"), QStringLiteral("ContentID"), QStringLiteral("Path")});
    m_list->header()->setSectionHidden(cContentId, true);
    m_list->header()->setSectionHidden(cPath, true);
    m_list->header()->setSectionResizeMode(cName, QHeaderView::Stretch);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save =
        buttons->addButton(text("buttons", "save", "Save"), QDialogButtonBox::ActionRole);
    QPushButton* open =
        buttons->addButton(text("buttons", "open", "Open"), QDialogButtonBox::ActionRole);
    QPushButton* deleteAll = buttons->addButton(text("buttons", "deleteall", "Delete All"),
                                                QDialogButtonBox::DestructiveRole);
    QPushButton* close =
        buttons->addButton(text("buttons", "close", "Close"), QDialogButtonBox::RejectRole);
    save->setObjectName(QStringLiteral("btnSave"));
    open->setObjectName(QStringLiteral("btnOpen"));
    deleteAll->setObjectName(QStringLiteral("btnDeleteAll"));
    close->setObjectName(QStringLiteral("btnClose"));
    connect(save, &QPushButton::clicked, this, [this] {
        if (onSave) {
            onSave(selectedNames());
        }
    });
    connect(open, &QPushButton::clicked, this, [this] {
        if (onOpen) {
            onOpen(selectedNames());
        }
    });
    // A double-click does the same as Open and passes the whole selection, not only the row that
    // was clicked.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (onOpen) {
            onOpen(selectedNames());
        }
    });
    connect(deleteAll, &QPushButton::clicked, this, [this] {
        // The dialog closes only when onDeleteAll returns true. A false result, or no callback,
        // leaves it open.
        if (onDeleteAll && onDeleteAll()) {
            accept();
        }
    });
    // Close rejects while a successful Delete All accepts, so the dialog's result tells the two
    // apart.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* box = new QVBoxLayout(this);
    box->addWidget(m_list, 1);
    box->addWidget(buttons);
    resize(460, 260);
}

void TfmAttachments::showAttachments(const QList<SavedAttachment>& attachments) {
    // The earlier rows are cleared, so a repeated call shows only the new list.
    m_list->clear();
    const QMimeDatabase types;
    for (const SavedAttachment& a : attachments) {
        auto* item = new QTreeWidgetItem(
            m_list, {a.fileName, AttachmentSizeText(a.size), a.contentType, a.contentId, a.path});
        // The icon is the theme's icon for the MIME type's icon name. When the theme has no such
        // icon, the mail-attachment icon is used instead.
        item->setIcon(cName, QIcon::fromTheme(types.mimeTypeForName(a.contentType).iconName(),
                                              themeIcon(QStringLiteral("mail-attachment"))));
        item->setTextAlignment(cSize, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
    }
}

// Names are taken from the name column, so two attachments with the same file name give the same
// name twice.
QStringList TfmAttachments::selectedNames() const {
    QStringList names;
    for (const QTreeWidgetItem* item : m_list->selectedItems()) {
        names << item->text(cName);
    }
    return names;
}

} // namespace qm
