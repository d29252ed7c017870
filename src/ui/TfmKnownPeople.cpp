/*
 * Lists the people KnownPeople(engine) returns, each ticked to start, and passes the addresses
 * still ticked to AcceptKnownPeople when Accept is pressed. Every text comes from the language
 * file's known people section, with English used where the file has none. With nobody to list, the
 * window shrinks to a message and a Close button. Changing the tick of a selected row gives every
 * selected row the same tick.
 */
#include "TfmKnownPeople.h"

#include "Icons.h"

#include "core/Engine.h"
#include "lang/LanguageFile.h"
#include "permissions/KnownPeople.h"
#include "platform/DateTime.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

const QString kSection = QStringLiteral("known people");

// These are the column indexes of the list, and the tick box sits in the address column.
enum Column { cAddress, cName, cWritten, cLast };

} // namespace

TfmKnownPeople::TfmKnownPeople(Engine& engine, QWidget* parent)
    : QDialog(parent), m_engine(engine) {
    setObjectName(QStringLiteral("TfmKnownPeople"));
    const LanguageFile language(engine.languageFilePath());
    // Reads a key from the language file, using the given English text where the file has none.
    const auto t = [&language](const char* key, const char* english) {
        return language.text(kSection, QString::fromLatin1(key), QString::fromUtf8(english));
    };
    setWindowTitle(t("caption", "Accept People I Know"));
    setWindowIcon(themeIcon(QStringLiteral("contact-new")));

    auto* box = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    box->addWidget(m_text);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvPeople"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({t("address", "Address"), t("name", "Name"), t("written", "Messages"),
                             t("last", "Last written")});
    const QString inBook = t("inbook", "address book");
    // Every text is read here, whichever the window shows.
    const QString noneText = t("none", "Everyone you have written to or keep in your address "
                                       "book is accepted already.");
    const QString listText =
        t("text", "These people are not on your accepted list yet: everyone you have written to "
                  "and everyone in your address book. Mail from the ticked ones goes to your "
                  "Inbox. Space ticks or unticks the selected rows.");
    const QString acceptText = t("accept", "&Accept");
    for (const KnownPerson& p : KnownPeople(engine)) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(cAddress, p.address);
        item->setText(cName, p.name);
        // A positive count shows how many messages were written; otherwise the cell shows the
        // address book text.
        item->setText(cWritten, p.written > 0 ? QString::number(p.written) : inBook);
        item->setTextAlignment(cWritten, Qt::AlignRight | Qt::AlignVCenter);
        // A zero lastWritten leaves the cell empty.
        if (p.lastWritten != 0) {
            item->setText(cLast, QLocale().toString(fromDateTimeValue(p.lastWritten).date(),
                                                    QLocale::ShortFormat));
        }
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every row starts ticked.
        item->setCheckState(cAddress, Qt::Checked);
    }
    m_list->header()->setSectionResizeMode(cAddress, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    box->addWidget(m_list, 1);

    m_buttons = new QDialogButtonBox(this);
    box->addWidget(m_buttons);
    // With nothing listed, the list is hidden and only Close is offered, so acceptTicked cannot
    // run.
    if (m_list->topLevelItemCount() == 0) {
        m_text->setText(noneText);
        m_list->hide();
        m_buttons->addButton(QDialogButtonBox::Close);
        connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    } else {
        m_text->setText(listText);
        QPushButton* accept = m_buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
        accept->setDefault(true);
        m_buttons->addButton(QDialogButtonBox::Cancel);
        connect(m_buttons, &QDialogButtonBox::accepted, this, &TfmKnownPeople::acceptTicked);
        connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // The first row is made current and the list gets the focus, so Space works at once.
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->setFocus();
    }
    // Space ticks every selected row at once, as the first one goes.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* changed, int column) {
        // Only a tick change in the address column of a selected row spreads to the others.
        if (column != cAddress || !changed->isSelected()) {
            return;
        }
        // The list's signals are blocked while the other rows change, so each setCheckState does
        // not fire this handler again.
        const QSignalBlocker block(m_list);
        for (QTreeWidgetItem* item : m_list->selectedItems()) {
            item->setCheckState(cAddress, changed->checkState(cAddress));
        }
    });
    if (listed() > 0) {
        // A window with a list is sized to about 90 characters by 24 lines, while the message-only
        // window fits its text at a minimum of 60 characters wide.
        resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 24);
    } else {
        m_text->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
        adjustSize();
    }
}

int TfmKnownPeople::listed() const {
    return m_list->topLevelItemCount();
}

void TfmKnownPeople::acceptTicked() {
    QStringList ticked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        // Only checked rows count, and their address text is what AcceptKnownPeople receives.
        if (item->checkState(cAddress) == Qt::Checked) {
            ticked << item->text(cAddress);
        }
    }
    // The result is kept in m_accepted before the dialog closes as accepted.
    m_accepted = AcceptKnownPeople(m_engine, ticked);
    accept();
}

} // namespace qm
