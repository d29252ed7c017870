#pragma once

// The language texts of one window: which control shows which key, so that
// every text can be taken from the language file again at each showing.

#include <QList>
#include <QPointer>
#include <QString>

class QDialogButtonBox;
class QObject;
class QPushButton;
class QTabWidget;
class QWidget;

namespace qm {

class LanguageFile;

class WidgetTexts {
public:
    // `section` is the window's section of the language file.
    explicit WidgetTexts(QString section) : m_section(std::move(section)) {}

    // A label, button, check box, group box or action shows `key`. Blanks
    // around the text are dropped (group titles carry them in the file).
    void add(QObject* widget, const char* key, const char* englishDefault);
    // The same with a key of another section (e.g. "buttons").
    void add(QObject* widget, const char* section, const char* key, const char* englishDefault);
    // The caption a tool bar shows for `action` (its icon text).
    void addIconText(QObject* action, const char* section, const char* key,
                     const char* englishDefault);
    // Tab `index` of `tabs` shows `key`.
    void addTab(QTabWidget* tabs, int index, const char* key, const char* englishDefault);

    void apply(const LanguageFile& language) const;

private:
    struct Entry {
        QPointer<QObject> widget;
        QString section;
        QString key;
        QString englishDefault;
        int tab = -1;
        bool iconText = false;
    };
    QString m_section;
    QList<Entry> m_entries;
};

// The Save and Cancel buttons that end a dialog, Save the default, with
// their language keys ("buttons" "save" and "cancel") in `texts`.
QDialogButtonBox* saveCancelButtons(QWidget* dialog, WidgetTexts& texts, QPushButton** save,
                                    QPushButton** cancel);

} // namespace qm
