#pragma once

#include <QString>
#include <exception>

namespace qm {

// Failures travel as exceptions carrying the text that is shown to the user.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text of the last system error (errno), as the system words it.
QString systemErrorText(int errnum);

// Raises `what` + the file's name in quotes + the system's text, e.g.
// "Cannot read file "/x/mailbox.mbx". No such file or directory".
[[noreturn]] void failFileOperation(const char* what, const QString& path, int errnum);

} // namespace qm
