#pragma once

#include <QRegularExpression>
#include <QString>

namespace qm {

// The program's one regular-expression matcher: every pattern runs without
// regard to case and ungreedy (quantifiers take as little as they can
// unless marked otherwise). A pattern that does not compile reports its
// error instead of matching.
class SharedRegex {
public:
    // Sets the pattern; false when it does not compile (see errorText()).
    bool setPattern(const QString& pattern);
    bool isValid() const { return m_re.isValid(); }
    QString errorText() const { return m_re.errorString(); }

    // The first match in `subject` at or after `offset`.
    QRegularExpressionMatch match(const QString& subject, qsizetype offset = 0) const;
    // Every match replaced left to right; "\1".."\9" in `replacement`
    // stand for the captured groups.
    QString replaceAll(const QString& subject, const QString& replacement) const;

    static constexpr QRegularExpression::PatternOptions kOptions =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::InvertedGreedinessOption;

private:
    QRegularExpression m_re{QString(), kOptions};
};

} // namespace qm
