#include "SentIds.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>

namespace qm {

QString SentIds::normalized(QStringView messageId) {
    QStringView id = messageId.trimmed();
    if (id.startsWith(u'<')) {
        id = id.sliced(1);
    }
    if (id.endsWith(u'>')) {
        id.chop(1);
    }
    // A Message-ID is printable ASCII without blanks (RFC 5322 section
    // 3.6.4); anything else cannot name a message the program sent.
    if (id.isEmpty() || id.size() > 998) {
        return {};
    }
    for (const QChar c : id) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == u'<' || c == u'>') {
            return {};
        }
    }
    return id.toString();
}

bool SentIds::contains(QStringView messageId) const {
    const QString id = normalized(messageId);
    return !id.isEmpty() && m_known.contains(id);
}

bool SentIds::add(QStringView messageId) {
    QString id = normalized(messageId);
    if (id.isEmpty() || m_known.contains(id)) {
        return false;
    }
    m_known.insert(id);
    m_order.push_back(std::move(id));
    while (qsizetype(m_order.size()) > kSentIdsKept) {
        m_known.remove(m_order.front());
        m_order.pop_front();
    }
    return true;
}

void SentIds::clear() {
    m_order.clear();
    m_known.clear();
}

void SentIds::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    clear();
    while (!file.atEnd()) {
        // A line longer than any Message-ID is damage: its rest is read
        // as lines of their own and refused like it.
        const QByteArray line = file.readLine(1024);
        add(QString::fromLatin1(line));
    }
}

void SentIds::save(const QString& path) const {
    QByteArray bytes;
    bytes.reserve(qsizetype(m_order.size()) * 48);
    for (const QString& id : m_order) {
        bytes += id.toLatin1();
        bytes += '\n';
    }
    writeFileAtomically(path, bytes);
}

} // namespace qm
