/*
 * Supplies the identifier lists that the object stream uses to store three enumerations by name,
 * plus the default message table. Each list's positions match its enumeration's values, so
 * reordering an entry changes how stored descriptions are read.
 */
#include "UpdateTypes.h"

namespace qm {

const QList<QByteArray>& upgradeMethodNames() {
    // Index equals the TpwUpgradeMethod value; for example, index 2 is umRedirectToURL.
    static const QList<QByteArray> names = {"umSelfUpgrade", "umUseExternalSetup",
                                            "umRedirectToURL"};
    return names;
}

const QList<QByteArray>& targetDirNames() {
    // All eight TpwTargetDir values, in order. update() also uses this list to name a forbidden
    // target in its refusal text.
    static const QList<QByteArray> names = {
        "tdApp",           "tdProgramFiles",  "tdWindows",            "tdSystem",
        "tdCommonAppData", "tdCommonDesktop", "tdCommonProgramFiles", "tdTempDir"};
    return names;
}

const QList<QByteArray>& miscFilesNames() {
    // Index 0 is the default mfuAlwaysDownload and index 1 is mfuOnlyIfSizeDifferent.
    static const QList<QByteArray> names = {"mfuAlwaysDownload", "mfuOnlyIfSizeDifferent"};
    return names;
}

// A text's position is its UpdateMessage index, and the list holds 35 entries, matching
// kMessageCount. Entry 9 is msgProgress, entry 18 is msgCancelCaption ("&Cancel") and entry 33 is
// msgNotFound. Callers append a file name directly after entry 33, since it ends in ": ". The
// placeholders follow formatMessage's syntax.
QStringList defaultUpdateMessages(const QString& title) {
    return {
        title,
        QStringLiteral("Checking for updates..."),
        QStringLiteral("Downloading files..."),
        QStringLiteral("Update completed!"),
        QStringLiteral("Current file:"),
        QStringLiteral("Destination: %s"),
        QStringLiteral("Source: %s"),
        QStringLiteral("File: %s"),
        QStringLiteral("Retreiving file information... please wait."),
        QStringLiteral("Elapsed: %d.%.2d min, remaining: %d.%.2d min  (%.2n of %.2n Kb)"),
        QStringLiteral("Downloading file %d of %d"),
        QStringLiteral("Installing file %d of %d"),
        QStringLiteral("The update downloaded successfully. Press OK to complete installation."),
        QStringLiteral(
            "The application, %s, is open. Close the application and press OK to continue."),
        QStringLiteral(
            "Application is still open. Do you want Patchwell to close the application."),
        QStringLiteral("&Yes"),
        QStringLiteral("&No"),
        QStringLiteral("&OK"),
        QStringLiteral("&Cancel"),
        QStringLiteral("&Next >"),
        QStringLiteral("&Later"),
        QStringLiteral("&Finish"),
        QStringLiteral("Warning"),
        QStringLiteral("Error"),
        QStringLiteral("Information"),
        QStringLiteral("A newer version of this software was released."),
        QStringLiteral("Do you want to update your version with the latest one?"),
        QStringLiteral("A newer version of this software was not found."),
        QStringLiteral("Update cancelled. File not found: %s"),
        QStringLiteral("Update cancelled. File lost: %s"),
        QStringLiteral("Are you sure you want to exit?"),
        QStringLiteral("Host is unreachable. Please check your Internet connection."),
        QStringLiteral("The update is not complete. Are you sure you want to cancel?"),
        QStringLiteral("Error: 404 - File not found or inaccessible: "),
        QStringLiteral("Connection with remote server lost. Restore connection and try again."),
    };
}

} // namespace qm
