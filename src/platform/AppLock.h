#pragma once

#include <QString>

namespace qm {

// The name under which the mail program holds its lock for as long as it runs.
// The repair tool checks it and refuses to touch the mail folders meanwhile.
inline constexpr char kAppMutexName[] = "QuillmarAppMutex";

// The per-user folder for sockets and lock files of the running session:
// $XDG_RUNTIME_DIR when it is usable, otherwise "<temp>/quillmar-<uid>",
// created with mode 0700. Returns an empty string when neither folder can be
// used safely (e.g. the fallback exists but belongs to another user).
QString userRuntimeFolder();

// A named lock that one process at a time can hold, kept until the object is
// destroyed or the process ends in any way, a crash or SIGKILL included.
// It is an flock() on "<runtime folder>/<name>.lock"; the kernel drops it
// together with the process, so no stale lock can outlive its holder.
class AppLock {
public:
    explicit AppLock(QString name);
    ~AppLock();
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;

    // Tries to take the lock without waiting. Returns true when this object
    // holds it (also when it already did), false when another holder has it
    // or the lock file cannot be opened.
    bool acquire();

    // True while this object holds the lock.
    bool isAcquired() const { return m_fd >= 0; }

    // True while any process (this one included) holds the lock `name`. The
    // probe takes and drops a shared lock at once, so it never takes the lock
    // away from a holder or keeps one alive.
    static bool isHeld(const QString& name);

    // Where the lock file for `name` lives; empty when there is no usable
    // runtime folder.
    static QString lockFilePath(const QString& name);

private:
    QString m_name;
    int m_fd = -1;
};

} // namespace qm
