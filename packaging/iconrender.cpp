// Writes the program's icon as PNG files for the package: iconrender FOLDER SIZE...
// gives FOLDER/SIZExSIZE.png for each size.
#include "artwork.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: iconrender FOLDER SIZE...\n");
        return 2;
    }
    QDir().mkpath(args[0]);
    for (const QString &size : args.mid(1)) {
        const int n = size.toInt();
        const QString file = QDir(args[0]).filePath(QStringLiteral("%1x%1.png").arg(n));
        if (n < 8 || !Artwork::appIcon(n).save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
