#pragma once

// Every message the tests build or send is also read by an independent
// parser: Python's email package in strict mode (check_message.py beside
// this file says what it checks). The program's own parser reads what it
// wrote; this one catches what only other readers and servers would refuse.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace qm::test {

struct CheckedMessage {
    QByteArray data;       // as it goes over the wire
    bool smtpUtf8 = false; // sent with SMTPUTF8: UTF-8 allowed in the header
};

// The faults found in `messages`, each "<index>: <fault>"; empty when there
// are none (or nothing to check).
inline QStringList strictMessageFaults(const QList<CheckedMessage>& messages) {
    if (messages.isEmpty()) {
        return {};
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        return {QStringLiteral("no temporary folder for the checker")};
    }
    QStringList arguments{QStringLiteral(QM_MESSAGE_CHECKER)};
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QString path = dir.filePath(QString::number(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(messages[i].data) != messages[i].data.size()) {
            return {QStringLiteral("cannot write %1").arg(path)};
        }
        if (messages[i].smtpUtf8) {
            arguments << QStringLiteral("--smtputf8");
        }
        arguments << path;
    }
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!python.waitForFinished(120000)) {
        return {QStringLiteral("the checker did not finish: %1").arg(python.errorString())};
    }
    QStringList faults;
    const QString prefix = dir.path() + QLatin1Char('/');
    for (const QString& line : QString::fromUtf8(python.readAll()).split(QLatin1Char('\n'))) {
        if (!line.isEmpty()) {
            faults << QString(line).remove(prefix);
        }
    }
    if (faults.isEmpty() &&
        (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)) {
        faults << QStringLiteral("the checker failed (exit %1)").arg(python.exitCode());
    }
    return faults;
}

inline QStringList strictMessageFaults(const QByteArray& message, bool smtpUtf8 = false) {
    return strictMessageFaults(QList<CheckedMessage>{{message, smtpUtf8}});
}

} // namespace qm::test
