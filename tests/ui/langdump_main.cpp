// Prints the program's English language file: every text the windows look
// up, with its built-in English default, section by section in the order
// the windows first ask for them. The shipped English.lng is this output:
//
//   quillmar_langdump > lang/English.lng
//   quillmar_langdump lang/English.lng
#include "LanguageCatalogue.h"

#include "support/TestDesktop.h"
#include "ui/HtmlPreview.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

// Lines before the first section line are not read by the program.
const char kHeader[] =
    "; Quillmar language file: English, the program's built-in texts.\r\n"
    ";\r\n"
    "; A line \"[name]\" opens a section; each line after it is key=text. Section\r\n"
    "; names and keys are the program's own and stay as they are in every language.\r\n"
    "; \"&\" marks the access letter of the letter after it; \"%s\" and \"%d\" are\r\n"
    "; filled in by the program and keep their number and order in a translation.\r\n"
    "; A text in double quotes keeps the blanks at its ends.\r\n"
    ";\r\n"
    "; Written by quillmar_langdump from the program's own defaults; to change a\r\n"
    "; text, change it in the program and write this file again.\r\n";

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qm::HtmlPreview::registerSchemes();
    QApplication app(argc, argv);
    const qm::test::TestProgramDesktop desktop;
    QString text;
    {
        qm::test::LanguageCatalogue catalogue(QStringLiteral("English"), QString());
        catalogue.run();
        for (const QString& problem : catalogue.problems()) {
            std::fprintf(stderr, "%s\n", qPrintable(problem));
        }
        if (!catalogue.problems().isEmpty()) {
            return 1;
        }
        text = qm::test::languageFileText(catalogue.keys(), QString::fromUtf8(kHeader),
                                          qm::test::englishText);
    }
    const QByteArray bytes = "\xEF\xBB\xBF" + text.toUtf8();
    if (argc > 1) {
        QFile out(QString::fromLocal8Bit(argv[1]));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        return 0;
    }
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    return 0;
}
