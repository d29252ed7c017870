#pragma once

#include <QString>

namespace qm {

// How a lock is held: by one holder at a time, or by any number of holders
// at once (which keeps exclusive holders out).
enum class LockMode { Exclusive, Shared };

// The name under which the mail program holds its lock for as long as it runs.
// Every running copy holds it, shared, so that the repair tool, which asks
// for it exclusively, sees each of them and refuses to touch the mail folders
// meanwhile.
inline constexpr char kAppMutexName[] = "QuillmarAppMutex";
inline constexpr LockMode kAppMutexMode = LockMode::Shared;

// The per-user folder for sockets and lock files of the running session:
// $XDG_RUNTIME_DIR when it is usable, otherwise "<temp>/quillmar-<uid>",
// created with mode 0700. Returns an empty string when neither folder can be
// used safely (e.g. the fallback exists but belongs to another user).
QString userRuntimeFolder();

// A named lock, kept until the object is destroyed or the process ends in
// any way, a crash or SIGKILL included. It is an flock() on
// "<runtime folder>/<name>.lock"; the kernel drops it together with the
// process, so no stale lock can outlive its holder.
class AppLock {
public:
    explicit AppLock(QString name, LockMode mode = LockMode::Exclusive);
    ~AppLock();
    AppLock(const AppLock&) = delete;
    AppLock& operator=(const AppLock&) = delete;

    // Tries to take the lock without waiting. Returns true when this object
    // holds it (also when it already did), false when a holder it must not
    // share with has it (any holder for an exclusive lock, an exclusive one
    // for a shared lock) or the lock file cannot be opened.
    bool acquire();

    // True while this object holds the lock.
    bool isAcquired() const { return m_fd >= 0; }

    // True while any process (this one included) holds the lock `name`, in
    // either mode. The probe asks for the lock exclusively and drops it at
    // once, so it never takes the lock away from a holder or keeps one alive.
    static bool isHeld(const QString& name);

    // Where the lock file for `name` lives; empty when there is no usable
    // runtime folder.
    static QString lockFilePath(const QString& name);

private:
    QString m_name;
    LockMode m_mode;
    int m_fd = -1;
};

} // namespace qm
