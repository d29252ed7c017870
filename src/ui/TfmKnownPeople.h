#pragma once

// "Accept People I Know": everyone the user has written to or keeps in his
// address book and who is not accepted yet, all ticked; the ticked ones go
// on the accepted list. The engine finds them and accepts them.

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

namespace qm {

class Engine;

class TfmKnownPeople : public QDialog {
    Q_OBJECT
public:
    explicit TfmKnownPeople(Engine& engine, QWidget* parent = nullptr);

    // How many people are listed; none: the dialog has only Close.
    int listed() const;
    QTreeWidget* list() const { return m_list; }
    // The number accepted by the last Accept.
    int acceptedCount() const { return m_accepted; }

private:
    void acceptTicked();

    Engine& m_engine;
    QLabel* m_text;
    QTreeWidget* m_list;
    QDialogButtonBox* m_buttons;
    int m_accepted = 0;
};

} // namespace qm
