/*
 * Shows a modal editor for one contact group's name and members, one address per line, and saves
 * through ContactBook. editGroup applies the language texts, fills the fields from the engine's
 * groups (or leaves them empty for a new group) and runs exec. save passes the position and the
 * raw field texts to saveGroup, and the dialog closes only if that succeeds. An event filter on
 * the members box drops typed characters that RefusedInMembers rejects.
 */
#include "TfmGroups.h"

#include "contacts/ContactBook.h"
#include "core/Engine.h"
#include "lang/LanguageFile.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

TfmGroups::TfmGroups(ContactBook& book, QWidget* parent)
    : QDialog(parent), m_book(book), m_nameLabel(new QLabel(this)),
      m_membersLabel(new QLabel(this)), m_name(new QLineEdit(this)),
      m_members(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("fmGroups"));
    m_nameLabel->setObjectName(QStringLiteral("label1"));
    m_membersLabel->setObjectName(QStringLiteral("label2"));
    m_name->setObjectName(QStringLiteral("eGroupName"));
    m_members->setObjectName(QStringLiteral("groupList"));
    // With these settings, Tab moves focus out of the members box instead of inserting a tab
    // character, and each address stays on one unwrapped line.
    m_members->setTabChangesFocus(true);
    m_members->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_members->installEventFilter(this);
    m_nameLabel->setBuddy(m_name);
    m_membersLabel->setBuddy(m_members);

    auto* buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("Button1"));
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("Button2"));
    connect(m_save, &QPushButton::clicked, this, &TfmGroups::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    const auto changed = [this] {
        // Save is enabled whenever GroupSavable accepts the current name and member text.
        m_save->setEnabled(GroupSavable(m_name->text(), m_members->toPlainText()));
    };
    // textEdited fires only on user edits. textChanged on the members box also fires when
    // editGroup clears or fills it.
    connect(m_name, &QLineEdit::textEdited, this, changed);
    connect(m_members, &QPlainTextEdit::textChanged, this, changed);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_name);
    layout->addWidget(m_membersLabel);
    layout->addWidget(m_members, 1);
    layout->addWidget(buttons);
    resize(sizeHint().expandedTo(QSize(360, 320)));
}

bool TfmGroups::editGroup(qsizetype position, const LanguageFile& language) {
    const QString section = QStringLiteral("groups");
    const QString buttons = QStringLiteral("buttons");
    setWindowTitle(language.text(section, QStringLiteral("form"), QStringLiteral("Groups")));
    m_nameLabel->setText(
        language.text(section, QStringLiteral("label1"), QStringLiteral("Group Name")));
    m_membersLabel->setText(language.text(section, QStringLiteral("label2"),
                                          QStringLiteral("Group  (one email address per line)")));
    m_save->setText(language.text(buttons, QStringLiteral("save"), QStringLiteral("Save")));
    m_cancel->setText(language.text(buttons, QStringLiteral("cancel"), QStringLiteral("Cancel")));

    const TtwAddrList& book = m_book.engine().contacts;
    // A position out of range becomes -1, which means a new group. For example, with three groups,
    // position 5 opens an empty editor.
    m_position = position >= 0 && position < book.Group.size() ? position : -1;
    m_name->clear();
    m_members->clear();
    if (m_position >= 0) {
        m_name->setText(book.Group[m_position].GroupName);
        m_members->setPlainText(book.Group[m_position].Items.join(QLatin1Char('\n')));
    }
    // This must come after the fields are filled, because setPlainText fires textChanged and could
    // enable Save for an unchanged group.
    m_save->setEnabled(false);
    m_name->setFocus();
    return exec() == QDialog::Accepted;
}

void TfmGroups::save() {
    // When saveGroup refuses, the editor stays open with the text as typed.
    if (m_book.saveGroup(m_position, m_name->text(), m_members->toPlainText())) {
        accept();
    }
}

bool TfmGroups::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_members && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only one-character key presses are checked. A refused character is consumed here, and
        // every other event goes on to QDialog.
        if (text.size() == 1 && RefusedInMembers(text[0])) {
            return true; // one address per line
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qm
