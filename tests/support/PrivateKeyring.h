#pragma once

// A keyring of the test program's own: a private session bus with a GNOME
// keyring daemon on it, whose "login" keyring (the default collection) is
// created and unlocked with a password given on its standard input, in a
// temporary home folder. While it runs, the program's session bus address
// points at that bus, so the Secret Service library, and with it
// QtKeychain, talks to it and never to the user's keyring.
//
// It is a global test environment: one per test program, registered with
// ::testing::AddGlobalTestEnvironment. The Secret Service library keeps its
// first connection to a session bus for the rest of the process, so a
// second keyring in the same program would not be seen; and it ends the
// process when that bus goes away, so the bus is left to end with the
// program (the kernel stops it when the program's main thread ends).

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace qm::test {

class PrivateKeyring : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    QString home() const { return m_home.path(); }
    QProcessEnvironment daemonEnvironment() const;

    QTemporaryDir m_home;
    QProcess m_daemon;
    std::optional<QByteArray> m_savedAddress;
};

} // namespace qm::test
