/*
 * Lets the user pick contacts from a ContactBook shown in a BookTree and passes the recipient text
 * of the selected rows to one of three Target callbacks, one per button. setTargets has to run
 * before the buttons do anything. Each button starts disabled and is enabled only when its target
 * is set, and add() ignores an unset target or an empty selection. execute loads the language
 * texts, fills the tree from the book and runs the dialog modally, and adding leaves it open.
 */
#include "TfmAddContacts.h"

#include "BookTree.h"

#include "contacts/ContactBook.h"
#include "lang/LanguageFile.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {
// The buttons' object names, language keys and English texts.
const std::array<std::array<const char*, 3>, 3> kButtons = {{
    {"btnAddTo", "addto", "Add to To:"},
    {"btnAddCC", "addcc", "Add to CC:"},
    {"btnAddBCC", "addbcc", "Add to BCC:"},
}};
} // namespace

TfmAddContacts::TfmAddContacts(ContactBook& book, QWidget* parent)
    : QDialog(parent), m_book(book), m_grid(new BookTree(true, this)) {
    setObjectName(QStringLiteral("fmAddContacts"));
    m_grid->setObjectName(QStringLiteral("gvContacts"));
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Choosing a row in the tree adds the selection to To, the same as the first button.
    connect(m_grid, &BookTree::rowChosen, this, [this] { add(0); });

    auto* buttons = new QVBoxLayout;
    // The index i is both the kButtons row and the m_targets slot, so button 0 is To, 1 is CC and
    // 2 is BCC.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kButtons[static_cast<size_t>(i)][2]), this);
        b->setObjectName(QString::fromLatin1(kButtons[static_cast<size_t>(i)][0]));
        // With autoDefault off, a focused add button does not become the dialog's default button
        // for Return.
        b->setAutoDefault(false);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, i] { add(i); });
        m_buttons[static_cast<size_t>(i)] = b;
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setAutoDefault(false);
    // Close accepts; execute ignores the dialog's result.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_close);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(QSize(520, 380).expandedTo(sizeHint()));
}

void TfmAddContacts::setTargets(Target to, Target cc, Target bcc) {
    // An empty std::function counts as no target: its button is disabled and add() returns early.
    m_targets = {std::move(to), std::move(cc), std::move(bcc)};
    for (size_t i = 0; i < 3; ++i) {
        m_buttons[i]->setEnabled(bool(m_targets[i]));
    }
}

void TfmAddContacts::setTargets(QLineEdit* to, QLineEdit* cc, QLineEdit* bcc) {
    // A null field gives an empty Target, so its button stays disabled. Otherwise the lambda
    // captures the field pointer, which must stay valid while the dialog can add to it.
    const auto appendTo = [](QLineEdit* field) -> Target {
        if (!field) {
            return nullptr;
        }
        return [field](const QString& recipients) {
            field->setText(AppendRecipients(field->text(), recipients));
        };
    };
    setTargets(appendTo(to), appendTo(cc), appendTo(bcc));
}

void TfmAddContacts::execute(const LanguageFile& language) {
    const QString section = QStringLiteral("addcontacts");
    const QString buttons = QStringLiteral("buttons");
    setWindowTitle(language.text(section, QStringLiteral("form"), QStringLiteral("Add Contacts")));
    m_grid->setHeaderLabels(
        {language.text(section, QStringLiteral("grid"), QStringLiteral("Contacts")),
         language.text(QStringLiteral("contact"), QStringLiteral("label6"), QStringLiteral("Email"))});
    // Each button's text comes from the buttons section under its kButtons key, with the English
    // text as the fallback.
    for (size_t i = 0; i < 3; ++i) {
        m_buttons[i]->setText(language.text(buttons, QString::fromLatin1(kButtons[i][1]),
                                            QString::fromLatin1(kButtons[i][2])));
    }
    m_close->setText(language.text(buttons, QStringLiteral("close"), QStringLiteral("Close")));
    // The tree is refilled on each execute, so changes to the book since the last showing appear.
    m_grid->fill(m_book.rows());
    m_grid->resizeColumnToContents(0);
    // A current row is set only when there is none, so the keyboard has a starting row.
    if (m_grid->topLevelItemCount() > 0 && !m_grid->currentItem()) {
        m_grid->setCurrentItem(m_grid->topLevelItem(0));
    }
    m_grid->setFocus();
    exec();
}

void TfmAddContacts::add(int target) {
    const Target& to = m_targets[static_cast<size_t>(target)];
    const QList<BookRow> rows = m_grid->selectedRows();
    if (!to || rows.isEmpty()) {
        return;
    }
    to(m_book.recipientText(rows));
}

} // namespace qm
