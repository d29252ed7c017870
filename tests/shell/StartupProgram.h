#pragma once

// The start-up stages run against real folders, with the main window
// replaced by a recorder and the user by a script.

#include "shell/Startup.h"

#include "lang/LanguageFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"

#include <QDir>

#include <memory>

namespace qm::test {

class RecordingWindow : public StartupWindow {
public:
    QStringList calls;
    QString fileMenu;
    int width = 0;

    void applyProfile(const TtwProfile& p) override {
        calls << QStringLiteral("applyProfile");
        width = p.MainWidth;
    }
    void applyLanguage(const LanguageFile& language) override {
        calls << QStringLiteral("applyLanguage");
        fileMenu =
            language.text(QStringLiteral("main"), QStringLiteral("mm1"), QStringLiteral("File"));
    }
    void applyGridColumns(const TtwProfile&) override {
        calls << QStringLiteral("applyGridColumns");
    }
    void showAtStart() override { calls << QStringLiteral("show"); }
    void applyToolbarText(bool) override { calls << QStringLiteral("applyToolbarText"); }
    void collectWindowState(TtwProfile& p) override {
        calls << QStringLiteral("collectWindowState");
        p.MainWidth = 999;
    }
    void startTimers() override { calls << QStringLiteral("startTimers"); }
    void closeMainWindow() override { calls << QStringLiteral("close"); }
};

struct Program {
    TempFolder dir;
    ScriptedPrompts prompts;
    RecordingWindow window;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Startup> startup;

    Program() { QDir().mkpath(dir.path() + QStringLiteral("/profile/default")); }
    QString path(const QString& rel) const { return dir.path() + QLatin1Char('/') + rel; }
    // `arguments` stand for the program's own arguments after its name.
    // Called again, it starts the program anew on the same folder.
    void create(const QStringList& arguments = {}) {
        startup.reset();
        Folders f;
        f.program = dir.path() + QLatin1Char('/');
        f.data = f.program;
        engine = std::make_unique<Engine>(f, prompts);
        startup = std::make_unique<Startup>(*engine, window, arguments);
    }
};

} // namespace qm::test
