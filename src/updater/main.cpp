// The updater program: no windows, Qt Core only.

#include "Updater.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return qm::runUpdater(QCoreApplication::arguments().mid(1));
}
