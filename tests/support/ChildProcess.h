#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

// Runs `body` in a forked child process (which ends with exit code 0 unless
// `body` ends it otherwise) and returns its wait status. For cutting writes
// short: kills, file-size limits, exits in the middle.
inline int inChild(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace qm::test
