#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace qm {

// The update log "pw.log" in the program folder: one line per event,
// appended, the file created when missing. Writes nothing while off.
class UpdateLog {
public:
    void setPath(const QString& path) { m_path = path; }
    const QString& path() const { return m_path; }
    bool enabled = false;

    void Log(const QString& text) const;

private:
    QString m_path;
};

// Fills a message-table text: "%s" takes a text, "%d" a whole number
// ("%.2d" pads it to two digits), "%n" a number with thousands separators
// ("%.2n" with two decimals); "%%" is a percent sign. Arguments are taken
// in order; missing ones leave the place empty.
QString formatMessage(const QString& pattern, const QList<QVariant>& args);

} // namespace qm
