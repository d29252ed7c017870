#pragma once

// Highlighting of the plain-text preview: header names bold, quoted lines
// coloured by depth, addresses underlined by kind.

#include <QColor>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QUrl>

#include <functional>

namespace qm {

class PreviewHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    enum class AddressKind {
        Web,  // http, https, ftp, "www." — underlined blue
        Mail, // mailto: and bare addresses — underlined blue
        News, // news:, nntp:, snews: — underlined red
        File, // file: — underlined fuchsia
        Other // any other "scheme://" — italic silver on the tooltip colour
    };
    struct Address {
        int start = 0;
        int length = 0;
        AddressKind kind = AddressKind::Web;
        QUrl url; // what a click opens
    };

    explicit PreviewHighlighter(QTextDocument* document);

    // The header names shown bold, wherever they begin a word (after the
    // start of the line or one of "\t\n\r $%&,./:;<=>"). Letter case counts.
    static const QStringList& keywords();
    // The number of quote characters (">" or "|", spaces between them
    // allowed) the line begins with.
    static int quoteDepth(QStringView line);
    // Level 1 green, 2 maroon, 3 blue, 4 purple, 5 navy; deeper levels
    // repeat the cycle. Invalid for depth 0.
    static QColor quoteColor(int depth);
    static QColor addressColor(AddressKind kind);
    // The addresses in one line, left to right, without the punctuation
    // that ends a sentence after them.
    static QList<Address> addressesIn(const QString& line);

    // The highlighting of one line, through the calls of whichever
    // highlighter lays it on the text (the compose editor's adds the
    // spelling to it).
    using FormatAt = std::function<QTextCharFormat(int)>;
    using SetFormat = std::function<void(int start, int length, const QTextCharFormat&)>;
    static void highlightMail(const QString& text, const FormatAt& formatAt,
                              const SetFormat& setFormat);

protected:
    void highlightBlock(const QString& text) override;
};

} // namespace qm
