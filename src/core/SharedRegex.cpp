/*
 * Wraps the QRegularExpression built with kOptions; replaceAll replaces in a copy, so the caller's
 * subject is left unchanged.
 */
#include "SharedRegex.h"

namespace qm {

bool SharedRegex::setPattern(const QString& pattern) {
    m_re.setPattern(pattern);
    return m_re.isValid();
}

QRegularExpressionMatch SharedRegex::match(const QString& subject, qsizetype offset) const {
    return m_re.match(subject, offset);
}

QString SharedRegex::replaceAll(const QString& subject, const QString& replacement) const {
    QString s = subject;
    return s.replace(m_re, replacement);
}

} // namespace qm
