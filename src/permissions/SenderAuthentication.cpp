/*
 * Reads the Authentication-Results fields a message carries and judges its sender by them.
 * headerFields unfolds the header into (name, value) pairs top to bottom. TrustedAuthResults walks
 * those pairs: it keeps the results of fields whose authserv-id equals the trusted id, and it
 * stops at the first Received field that another host added. ParseAuthenticationResults reads one
 * field with the help of withoutComments and splitResinfo. CheckSender turns the kept results into
 * a SenderCheck. AuthResultsText and HeldSenderFindings render the results for the user, taking
 * the trusted id from TrustedAuthServer.
 */
#include "SenderAuthentication.h"

#include "Address.h"

#include "core/Engine.h"
#include "mailkit/MailMessage.h"
#include "store/Profile.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace qm {

namespace {

// `value` without its comments, quoted strings kept whole; each comment
// becomes a blank.
QString withoutComments(const QString& value) {
    QString out;
    out.reserve(value.size());
    // Nesting depth of an open comment. A comment that is never closed drops the rest of the
    // value.
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            out += c;
            // A quoted-pair inside quotes is copied whole, so an escaped quote does not end the
            // string.
            if (c == u'\\' && i + 1 < value.size()) {
                out += value[++i];
            } else if (c == u'"') {
                quoted = false;
            }
        } else if (depth > 0) {
            if (c == u'\\') {
                // Skips the escaped character, so an escaped parenthesis inside a comment neither
                // opens nor closes one.
                ++i;
            } else if (c == u'(') {
                ++depth;
            } else if (c == u')' && --depth == 0) {
                // Only the outermost closing parenthesis writes the blank, which keeps the tokens
                // on either side apart: "a(x)b" becomes "a b".
                out += u' ';
            }
        } else if (c == u'(') {
            depth = 1;
        } else {
            if (c == u'"') {
                quoted = true;
            }
            out += c;
        }
    }
    return out;
}

// Splits at ";" outside quoted strings.
QStringList splitResinfo(const QString& text) {
    QStringList parts;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash pair inside quotes is kept as it stands and its second character is not
        // examined. An escaped quote or semicolon therefore neither toggles quoting nor splits the
        // text.
        if (quoted && c == u'\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == u'"') {
            quoted = !quoted;
        }
        if (c == u';' && !quoted) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece is appended even when it is empty, so a trailing ";" yields an empty part,
    // which the parser skips.
    parts << current;
    return parts;
}

QString unquoted(QString value) {
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
        value = value.mid(1, value.size() - 2);
        // Strips the surrounding quotes and then every backslash. A value not enclosed in quotes
        // comes back unchanged.
        value.remove(u'\\');
    }
    return value;
}

// The header fields top to bottom as (name, unfolded value).
QList<std::pair<QByteArray, QString>> headerFields(const MailMessage& message) {
    QList<std::pair<QByteArray, QString>> fields;
    for (const QByteArray& line : message.headerLines()) {
        // A line starting with a blank or tab continues the previous field and is joined to it
        // with one space. Such a line before any field is dropped.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.isEmpty()) {
            fields.last().second += QLatin1Char(' ') + QString::fromUtf8(line.trimmed());
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with the colon first, name no field and are skipped.
        if (colon <= 0) {
            continue;
        }
        // Names are lower-cased so that callers can compare them exactly against "received" and
        // "authentication-results".
        fields.append({line.left(colon).trimmed().toLower(),
                       QString::fromUtf8(line.mid(colon + 1).trimmed())});
    }
    return fields;
}

// The host a Received field names after "by", lower case.
QString receivedBy(const QString& value) {
    static const QRegularExpression by(QStringLiteral("(?:^|\\s)by\\s+([^\\s;()]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // Comments are stripped first, so a "by" inside parentheses is not taken: "from a.example (by
    // x) by mx.example.net; ..." yields "mx.example.net".
    return by.match(withoutComments(value)).captured(1).toLower();
}

QString domainOf(const QString& address) {
    // The text after the last @, or the whole text when there is no @.
    return address.section(QLatin1Char('@'), -1).trimmed().toLower();
}

} // namespace

AuthResults ParseAuthenticationResults(const QString& value) {
    AuthResults out;
    // Comments are removed first so that a semicolon inside one does not split the value. The
    // first part holds the authserv-id, optionally followed by a version.
    const QStringList parts = splitResinfo(withoutComments(value));
    const QStringList head =
        parts.value(0).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (head.isEmpty()) {
        return out;
    }
    out.authservId = unquoted(head[0]).toLower();
    static const QRegularExpression aroundEquals(QStringLiteral("\\s*=\\s*"));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Blanks around "=" are closed up, so "spf = pass" reads as the single token "spf=pass".
        // Properties such as smtp.mailfrom follow as further tokens.
        const QStringList tokens = QString(parts[i])
                                       .replace(aroundEquals, QStringLiteral("="))
                                       .simplified()
                                       .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tokens.isEmpty()) {
            continue;
        }
        const qsizetype equals = tokens[0].indexOf(QLatin1Char('='));
        if (equals <= 0) {
            continue; // "none", or not a result
        }
        AuthResult r;
        // A method version after "/" is dropped: "dkim/1=pass" gives the method "dkim".
        r.method = tokens[0].left(equals).section(QLatin1Char('/'), 0, 0).toLower();
        r.result = tokens[0].mid(equals + 1).toLower();
        for (qsizetype t = 1; t < tokens.size(); ++t) {
            if (tokens[t].startsWith(QLatin1String("header.from="), Qt::CaseInsensitive)) {
                // 12 is the length of "header.from=". A later header.from token overwrites an
                // earlier one.
                r.headerFrom = unquoted(tokens[t].mid(12)).toLower();
            }
        }
        out.results << r;
    }
    return out;
}

QString TrustedAuthServer(const TAccount& account) {
    const QString set = account.TrustedAuthServer.trimmed();
    if (!set.isEmpty()) {
        return set.toLower();
    }
    // The receiving server as the account names it: a host, or for the
    // web-based accounts a URL.
    const QString server = account.Server.trimmed();
    const QUrl url(server);
    // A value containing "://" is read as a URL and gives its host. Anything else is taken as a
    // host name, possibly with a port.
    const QString host = server.contains(QLatin1String("://")) ? url.host() : server;
    // Strips a port: "imap.example.org:993" gives "imap.example.org".
    return host.section(QLatin1Char(':'), 0, 0).toLower();
}

QList<AuthResult> TrustedAuthResults(const MailMessage& message, const QString& trustedId) {
    QList<AuthResult> results;
    // With no trusted id nothing can match, so no field is trusted.
    if (trustedId.isEmpty()) {
        return results;
    }
    // Fields are read top to bottom. The first Received field whose by-host differs from the
    // trusted id ends the walk. Authentication-Results fields from other ids are ignored, and the
    // results of several matching fields are concatenated.
    for (const auto& [name, value] : headerFields(message)) {
        if (name == "received") {
            if (receivedBy(value) != trustedId) {
                break; // below here the sender may have written anything
            }
        } else if (name == "authentication-results") {
            const AuthResults field = ParseAuthenticationResults(value);
            if (field.authservId == trustedId) {
                results += field.results;
            }
        }
    }
    return results;
}

SenderCheck CheckSender(const MailMessage& message, const QList<AuthResult>& results) {
    // Without a trusted result the decision is left to the other checks.
    if (results.isEmpty()) {
        return SenderCheck::Unknown;
    }
    const QString fromDomain = domainOf(ExtractAddress(message.From()));
    bool spfFailed = false;
    bool spfPassed = false;
    bool dkimSeen = false;
    bool dkimPassed = false;
    bool anyPassed = false;
    for (const AuthResult& r : results) {
        const bool pass = r.result == QLatin1String("pass");
        anyPassed = anyPassed || pass;
        if (r.method == QLatin1String("dmarc")) {
            const bool aboutFrom = r.headerFrom.isEmpty() || r.headerFrom == fromDomain;
            // A DMARC fail returns at once, whatever else passed. A DMARC result without
            // header.from is taken to be about the From domain.
            if (aboutFrom && r.result == QLatin1String("fail")) {
                return SenderCheck::Failed;
            }
        } else if (r.method == QLatin1String("spf")) {
            spfPassed = spfPassed || pass;
            spfFailed = spfFailed || r.result == QLatin1String("fail") ||
                        r.result == QLatin1String("softfail");
        } else if (r.method == QLatin1String("dkim")) {
            dkimSeen = true;
            dkimPassed = dkimPassed || pass;
        }
    }
    // SPF counts as failed only when no SPF result passed, and DKIM only when one was seen and
    // none passed. So spf=softfail with dkim=none gives Failed, with dkim=pass it gives Passed,
    // and with no DKIM result at all it stays Unknown.
    if (spfFailed && !spfPassed && dkimSeen && !dkimPassed) {
        return SenderCheck::Failed;
    }
    // A pass of any method, including methods not examined above, gives Passed.
    return anyPassed ? SenderCheck::Passed : SenderCheck::Unknown;
}

QString AuthResultsText(const QList<AuthResult>& results) {
    QStringList parts;
    for (const AuthResult& r : results) {
        // The results keep their order: "spf=pass dkim=fail".
        parts << r.method + QLatin1Char('=') + r.result;
    }
    return parts.join(QLatin1Char(' '));
}

QString HeldSenderFindings(const Engine& engine, const QString& accountName,
                           const MailMessage& message) {
    // The first account whose name matches exactly decides.
    for (const TAccount& account : engine.profile.Accounts) {
        if (account.Account == accountName) {
            const QString server = TrustedAuthServer(account);
            const QString results = AuthResultsText(TrustedAuthResults(message, server));
            // For example "mx.example.net: dmarc=fail spf=softfail".
            return results.isEmpty() ? QString() : server + QStringLiteral(": ") + results;
        }
    }
    return {};
}

} // namespace qm
