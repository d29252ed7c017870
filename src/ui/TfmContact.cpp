/*
 * Builds the contact dialog from the group and row tables, ties each line edit to the
 * ContactEditor by its field number, and leaves the meaning of Save, Cancel and leaving a name
 * field to that editor. Both openings go through prepare: it retranslates every recorded text,
 * starts the editor on a position and fills the widgets, or only raises the window when it is
 * already visible. newContact then shows the dialog modeless and editContact runs it modal.
 * m_filling keeps the window's own filling of the notes from being written back as an edit.
 */
#include "TfmContact.h"

#include "lang/LanguageFile.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

const char* const kSection = "contact";

// The field labels "label1".."label25" in their language-file order.
const std::array<const char*, 25> kLabels = {
    "Title",   "First Name",     "Last Name",       "Display", "Nickname", "Email", "Other Email",
    "Website", "Work",           "Home",            "Fax",     "Mobile",   "Address", "City",
    "State/Province", "Zip/Postal Code", "Country", "Address", "City", "State/Province",
    "Zip/Postal Code", "Country", "Title", "Company", "Department",
};

// A field and the number of its label (0: none, the second line of an
// address).
struct Row {
    // The 1-based number of the field: its slot in m_fields (minus one) and the n in its object
    // name "e<n>".
    int field;
    // The 1-based position in kLabels and the n of the "label<n>" key; 0 gives the row no label.
    int label;
};

struct Group {
    const char* fallback;
    std::initializer_list<Row> rows;
};

const Group kName = {"Name", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}};
const Group kInternet = {"Internet", {{6, 6}, {7, 7}, {8, 8}}};
const Group kPhone = {"Phone", {{9, 9}, {10, 10}, {11, 11}, {12, 12}}};
// Field 14, the second address line, has no label, so from field 15 on the label numbers run one
// behind: field 15 takes label 14, "City".
const Group kHome = {"Home", {{13, 13}, {14, 0}, {15, 14}, {16, 15}, {17, 16}, {18, 17}}};
const Group kWork = {
    "Work",
    {{19, 23}, {20, 24}, {21, 25}, {22, 18}, {23, 0}, {24, 19}, {25, 20}, {26, 21}, {27, 22}}};

// Builds the four default custom captions: for i = 0 the key is "custom1" with the fallback
// "Custom 1"; prepare hands them to the editor's start.
std::array<QString, 4> defaultCaptions(const LanguageFile& language) {
    std::array<QString, 4> captions;
    for (int i = 0; i < 4; ++i) {
        captions[static_cast<size_t>(i)] =
            language.text(QString::fromLatin1(kSection), QStringLiteral("custom%1").arg(i + 1),
                          QStringLiteral("Custom %1").arg(i + 1));
    }
    return captions;
}

} // namespace

TfmContact::TfmContact(ContactBook& book, QWidget* parent)
    : QDialog(parent), m_editor(book), m_tabs(new QTabWidget(this)) {
    setObjectName(QStringLiteral("fmContact"));
    m_tabs->setObjectName(QStringLiteral("PageControl1"));

    // Counts the makeGroup calls, so the call order below fixes the keys: Name is group1, Internet
    // group2, Phone group3, Home group4 and Work group5; the notes box takes group6 by hand.
    int groupNumber = 0;
    const auto makeGroup = [&](QWidget* page, const Group& g) {
        ++groupNumber;
        auto* box = new QGroupBox(QString::fromLatin1(g.fallback), page);
        box->setObjectName(QStringLiteral("group%1").arg(groupNumber));
        m_texts.append({box, QStringLiteral("group%1").arg(groupNumber),
                        QString::fromLatin1(g.fallback)});
        auto* form = new QFormLayout(box);
        for (const Row& r : g.rows) {
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QStringLiteral("e%1").arg(r.field));
            m_fields[static_cast<size_t>(r.field - 1)] = edit;
            const int n = r.field;
            // textEdited fires only on the user's typing and not on setText, so showFields needs
            // no m_filling guard for these edits.
            connect(edit, &QLineEdit::textEdited, this,
                    [this, n](const QString& text) { m_editor.setField(n, text); });
            if (r.label == 0) {
                form->addRow(QString(), edit);
                continue;
            }
            // For example label 22 reads kLabels[21], "Country".
            const QString fallback = QString::fromLatin1(kLabels[static_cast<size_t>(r.label - 1)]);
            auto* label = new QLabel(fallback, box);
            label->setObjectName(QStringLiteral("label%1").arg(r.label));
            label->setBuddy(edit);
            m_texts.append({label, QStringLiteral("label%1").arg(r.label), fallback});
            form->addRow(label, edit);
        }
        return box;
    };

    auto* contactPage = new QWidget(m_tabs);
    auto* contactGrid = new QHBoxLayout(contactPage);
    contactGrid->addWidget(makeGroup(contactPage, kName), 1);
    auto* right = new QVBoxLayout;
    right->addWidget(makeGroup(contactPage, kInternet));
    right->addWidget(makeGroup(contactPage, kPhone));
    right->addStretch(1);
    contactGrid->addLayout(right, 1);

    auto* addressPage = new QWidget(m_tabs);
    auto* addressRow = new QHBoxLayout(addressPage);
    auto* home = makeGroup(addressPage, kHome);
    // The Home group has six rows against Work's nine, so it stays at the top instead of being
    // stretched to Work's height.
    addressRow->addWidget(home, 1, Qt::AlignTop);
    addressRow->addWidget(makeGroup(addressPage, kWork), 1);

    auto* otherPage = new QWidget(m_tabs);
    auto* otherBox = new QVBoxLayout(otherPage);
    auto* customs = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        // A caption is a button: it can always be reached, also by keyboard.
        auto* caption = new QPushButton(otherPage);
        caption->setObjectName(QStringLiteral("custom%1").arg(i + 1));
        caption->setFlat(true);
        caption->setCursor(Qt::PointingHandCursor);
        m_captions[static_cast<size_t>(i)] = caption;
        auto* edit = new QLineEdit(otherPage);
        // Custom field i takes the number cfCustom1 + i and, like the other edits, its slot at
        // that number minus one.
        const int n = cfCustom1 + i;
        edit->setObjectName(QStringLiteral("e%1").arg(n));
        m_fields[static_cast<size_t>(n - 1)] = edit;
        connect(edit, &QLineEdit::textEdited, this,
                [this, n](const QString& text) { m_editor.setField(n, text); });
        // The editor edits caption i, and the button then shows whatever caption the editor now
        // reports.
        connect(caption, &QPushButton::clicked, this, [this, i] {
            m_editor.editCaption(i);
            m_captions[static_cast<size_t>(i)]->setText(m_editor.shownCaption(i));
        });
        customs->addRow(caption, edit);
    }
    otherBox->addLayout(customs);
    auto* notesBox = new QGroupBox(QStringLiteral("Notes"), otherPage);
    notesBox->setObjectName(QStringLiteral("group6"));
    m_texts.append({notesBox, QStringLiteral("group6"), QStringLiteral("Notes")});
    m_notes = new QPlainTextEdit(notesBox);
    m_notes->setObjectName(QStringLiteral("e32"));
    m_notes->setTabChangesFocus(true);
    // textChanged also fires on setPlainText, unlike textEdited, so the guard stops showFields
    // from recording the loaded notes as a change.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling) {
            m_editor.setField(cfNotes, m_notes->toPlainText());
        }
    });
    auto* notesLayout = new QVBoxLayout(notesBox);
    notesLayout->addWidget(m_notes);
    otherBox->addWidget(notesBox, 1);

    m_tabs->addTab(contactPage, QStringLiteral("Contact"));
    m_tabs->addTab(addressPage, QStringLiteral("Address"));
    m_tabs->addTab(otherPage, QStringLiteral("Other"));

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    saveButton()->setObjectName(QStringLiteral("btnSave"));
    cancelButton()->setObjectName(QStringLiteral("btnCancel"));
    // Save goes to save() and not straight to accept, so the dialog stays open when the editor
    // refuses to save.
    connect(saveButton(), &QPushButton::clicked, this, &TfmContact::save);
    connect(cancelButton(), &QPushButton::clicked, this, &TfmContact::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_buttons);

    // Only the first and last name fields are watched, for the focus-out handled in eventFilter.
    for (const int n : {cfFirstName, cfLastName}) {
        field(n)->installEventFilter(this);
    }
}

QPushButton* TfmContact::saveButton() const {
    return m_buttons->button(QDialogButtonBox::Save);
}

QPushButton* TfmContact::cancelButton() const {
    return m_buttons->button(QDialogButtonBox::Cancel);
}

void TfmContact::newContact(const LanguageFile& language) {
    if (prepare(-1, language)) {
        setModal(false);
        show();
    }
}

void TfmContact::editContact(qsizetype position, const LanguageFile& language) {
    if (prepare(position, language)) {
        exec();
    }
}

bool TfmContact::prepare(qsizetype position, const LanguageFile& language) {
    // An open window is only brought forward and its contents kept; the false return stops
    // newContact and editContact from showing it again.
    if (isVisible()) {
        raise();
        activateWindow();
        return false;
    }
    applyLanguage(language);
    // A position of -1 (from newContact) starts a new contact.
    m_editor.start(position, defaultCaptions(language));
    showFields();
    // Each preparation returns to the first tab with the cursor in First Name, whatever tab was
    // left last time.
    m_tabs->setCurrentIndex(0);
    field(cfFirstName)->setFocus();
    return true;
}

void TfmContact::applyLanguage(const LanguageFile& language) {
    const QString section = QString::fromLatin1(kSection);
    setWindowTitle(language.text(section, QStringLiteral("form"), QStringLiteral("Add Contacts")));
    const std::array<const char*, 3> tabs = {"Contact", "Address", "Other"};
    for (int i = 0; i < 3; ++i) {
        m_tabs->setTabText(i, language.text(section, QStringLiteral("tab%1").arg(i + 1),
                                            QString::fromLatin1(tabs[static_cast<size_t>(i)])));
    }
    // Each recorded widget is a label or a group box; qobject_cast picks setText or setTitle
    // accordingly.
    for (const Caption& c : m_texts) {
        const QString text = language.text(section, c.key, c.fallback);
        if (auto* label = qobject_cast<QLabel*>(c.widget)) {
            label->setText(text);
        } else if (auto* box = qobject_cast<QGroupBox*>(c.widget)) {
            box->setTitle(text);
        }
    }
    const QString buttons = QStringLiteral("buttons");
    saveButton()->setText(language.text(buttons, QStringLiteral("save"), QStringLiteral("Save")));
    cancelButton()->setText(
        language.text(buttons, QStringLiteral("cancel"), QStringLiteral("Cancel")));
}

void TfmContact::showFields() {
    m_filling = true;
    // Every field number below cfNotes is a line edit; the notes use the plain text editor
    // instead.
    for (int n = 1; n < cfNotes; ++n) {
        field(n)->setText(m_editor.field(n));
        // Puts the cursor at the start so a long value shows its beginning and not its end.
        field(n)->setCursorPosition(0);
    }
    m_notes->setPlainText(m_editor.field(cfNotes));
    for (int i = 0; i < 4; ++i) {
        m_captions[static_cast<size_t>(i)]->setText(m_editor.shownCaption(i));
    }
    m_filling = false;
}

void TfmContact::save() {
    if (m_editor.save()) {
        // Closes with the accepted result only after the editor has saved.
        QDialog::accept();
    } else {
        // The rules may have filled in the display name.
        field(cfDisplay)->setText(m_editor.field(cfDisplay));
    }
}

void TfmContact::reject() {
    // When mayClose returns false, the dialog stays open with its contents.
    if (m_editor.mayClose()) {
        QDialog::reject();
    }
}

bool TfmContact::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut &&
        (watched == field(cfFirstName) || watched == field(cfLastName))) {
        // Leaving the field for another one of the window, not the window
        // for another one.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // The focus reason tells a move to another field apart from switching windows or opening a
        // popup; by the order of the && test, nameLeft runs only for moves inside the dialog.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            m_editor.nameLeft()) {
            // Shows any display name the editor derived when a name field was left.
            field(cfDisplay)->setText(m_editor.field(cfDisplay));
        }
    }
    // The event is never consumed here: it always continues to the base class.
    return QDialog::eventFilter(watched, event);
}

} // namespace qm
