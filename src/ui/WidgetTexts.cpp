/*
 * Records which object shows which language key, and in apply looks each key up and sets the text
 * on the property that fits the object's type. Entries hold a QPointer, so objects destroyed since
 * they were added are skipped, and apply can run again whenever the language changes.
 */
#include "WidgetTexts.h"

#include "lang/LanguageFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

namespace qm {

void WidgetTexts::add(QObject* widget, const char* key, const char* englishDefault) {
    // Uses the window's own section.
    add(widget, nullptr, key, englishDefault);
}

void WidgetTexts::add(QObject* widget, const char* section, const char* key,
                      const char* englishDefault) {
    // A null section falls back to the window's section.
    m_entries.append(Entry{widget, section ? QString::fromLatin1(section) : m_section,
                           QString::fromLatin1(key), QString::fromUtf8(englishDefault), -1});
}

void WidgetTexts::addIconText(QObject* action, const char* section, const char* key,
                              const char* englishDefault) {
    // The entry is flagged to set the action's icon text instead of its text.
    m_entries.append(Entry{action, QString::fromLatin1(section), QString::fromLatin1(key),
                           QString::fromUtf8(englishDefault), -1, true});
}

void WidgetTexts::addTab(QTabWidget* tabs, int index, const char* key, const char* englishDefault) {
    // The tab index marks the entry; apply casts the object back to a QTabWidget.
    m_entries.append(Entry{tabs, m_section, QString::fromLatin1(key),
                           QString::fromUtf8(englishDefault), index});
}

void WidgetTexts::apply(const LanguageFile& language) const {
    for (const Entry& e : m_entries) {
        if (!e.widget) {
            continue;
        }
        const QString text = language.text(e.section, e.key, e.englishDefault).trimmed();
        // Tested first because a QTabWidget is also a QWidget and would otherwise get the text as
        // its window title.
        if (e.tab >= 0) {
            static_cast<QTabWidget*>(e.widget.data())->setTabText(e.tab, text);
        } else if (auto* label = qobject_cast<QLabel*>(e.widget)) {
            label->setText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(e.widget)) {
            button->setText(text);
            // A button that shows only its icon says what it does in its hint.
            if (auto* tool = qobject_cast<QToolButton*>(button);
                tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
                // The mnemonic marker is removed for the tooltip: "&Send" shows as "Send".
                tool->setToolTip(QString(text).remove(QLatin1Char('&')));
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(e.widget)) {
            group->setTitle(text);
        } else if (auto* action = qobject_cast<QAction*>(e.widget)) {
            if (e.iconText) {
                action->setIconText(text);
            } else {
                action->setText(text);
            }
        } else if (auto* menu = qobject_cast<QMenu*>(e.widget)) {
            menu->setTitle(text);
        } else if (auto* widget = qobject_cast<QWidget*>(e.widget)) {
            widget->setWindowTitle(text);
        }
    }
}

QDialogButtonBox* saveCancelButtons(QWidget* dialog, WidgetTexts& texts, QPushButton** save,
                                    QPushButton** cancel) {
    // The buttons are created without text; apply fills it in from the language file.
    auto* buttons = new QDialogButtonBox(dialog);
    *save = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    *cancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    (*save)->setDefault(true);
    texts.add(*save, "buttons", "save", "Save");
    texts.add(*cancel, "buttons", "cancel", "Cancel");
    return buttons;
}

} // namespace qm
