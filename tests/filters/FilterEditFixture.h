#pragma once

// A real profile folder with an engine over it for editing filters: the
// built-in folders plus a user folder "Projects" (key "user1") with a
// sub-folder "Reports" ("user2") inside the Inbox, and the filter set as
// "filters.dat" holds it read back.

#include "core/Engine.h"
#include "store/FilterSet.h"
#include "support/ProfileFolders.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qm::test {

struct FilterEditFixture {
    TempFolder dir;
    ScriptedPrompts prompts;
    std::unique_ptr<Engine> e;

    FilterEditFixture() {
        e = std::make_unique<Engine>(profileFoldersIn(dir.path()), prompts);
        auto& folders = e->mailbox.TreeItems;
        const qsizetype inbox = e->mailbox.folderPosition(keys::Inbox);
        TMailTreeItem projects;
        projects.Level = 2;
        projects.Text = QStringLiteral("Projects");
        projects.Status = QStringLiteral("user1");
        TMailTreeItem reports = projects;
        reports.Level = 3;
        reports.Text = QStringLiteral("Reports");
        reports.Status = QStringLiteral("user2");
        folders.items().insert(folders.items().begin() + inbox + 1, {projects, reports});
    }

    TtwFilter saved() const {
        TtwFilter f;
        LoadFilters(f, e->filtersPath());
        return f;
    }

    // A saved filter with the given items, as an earlier session left it.
    void addStoredFilter(const QString& uid, const QString& name, const QList<TtwFilterItem>& items,
                         bool any = true) {
        TtwFilterName h;
        h.Name = name;
        h.UID = uid;
        h.Enabled = true;
        h.AndOr = any;
        e->filters.Filters.append(h);
        for (TtwFilterItem i : items) {
            i.UID = uid;
            e->filters.Items.append(i);
        }
        e->SaveFilters();
    }

    // A new message record in the Inbox; its position.
    qsizetype addRecord(const QString& subject, double date = 45000.5) {
        TMailMessageItem r;
        r.F0 = keys::Inbox;
        r.F2 = QStringLiteral("<%1@example.org>").arg(e->mailbox.MailItems.size());
        r.F3 = -1;
        r.F7 = QStringLiteral("ann@example.org");
        r.F8 = QStringLiteral("bob@example.org");
        r.F9 = subject;
        r.F10 = 2500;
        r.F11 = date;
        return e->mailbox.addMessage(r);
    }
};

inline TtwFilterItem condition(TtwFilterField field, TtwFilterOperation op, const QString& c) {
    TtwFilterItem i;
    i.Part = fpMatch;
    i.Field = field;
    i.Operation = op;
    i.Criteria = c;
    return i;
}

inline TtwFilterItem action(TtwFilterAction a, const QString& result = {}) {
    TtwFilterItem i;
    i.Part = fpPerform;
    i.Action = a;
    i.Result = result;
    return i;
}

} // namespace qm::test
