#pragma once

// The bar above an HTML message whose remote content (pictures, styles,
// fonts from the web) was held back because of its sender or its folder:
// it appears once the page asked for such content, and offers to load it
// this once or always for this sender.

#include <QFrame>

class QLabel;
class QPushButton;

namespace qm {

class HtmlPreview;
class LanguageFile;

class RemoteContentBar : public QFrame {
    Q_OBJECT
public:
    explicit RemoteContentBar(QWidget* parent = nullptr);

    void applyLanguage(const LanguageFile& language);
    // The question "Always for this sender" asks, with "%s" for the address.
    QString alwaysQuestion() const { return m_question; }

    // Watches `view`: while a held message is shown, a remote load it
    // refused shows the bar.
    void watch(HtmlPreview* view);
    // A new message is shown: the bar hides, and comes up again only if
    // this one's remote content is `held` and the page asks for some.
    void setHeld(bool held);

    QPushButton* loadOnceButton() const { return m_once; }
    QPushButton* alwaysButton() const { return m_always; }

Q_SIGNALS:
    void loadOnceRequested();
    void alwaysRequested();

private:
    QLabel* m_text;
    QPushButton* m_once;
    QPushButton* m_always;
    QString m_question;
    bool m_held = false;
};

} // namespace qm
