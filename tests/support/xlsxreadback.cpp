#include "xlsxreadback.h"

#include <QDebug>
#include <QProcess>

QList<QStringList> readXlsxBack(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("xlsx2csv"), {QStringLiteral("-i"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << "xlsx2csv:" << p.readAllStandardError();
    QList<QStringList> rows;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        QStringList cells;
        QString cell;
        bool quoted = false;
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted) {
                if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"')
                    cell += c, ++i;
                else if (c == u'"')
                    quoted = false;
                else
                    cell += c;
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u',') {
                cells << cell;
                cell.clear();
            } else if (c != u'\r') {
                cell += c;
            }
        }
        cells << cell;
        rows << cells;
    }
    return rows;
}
