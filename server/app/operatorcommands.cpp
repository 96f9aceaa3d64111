#include "operatorcommands.h"

#include "sqlitemaintenance.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <exception>

namespace {

QString amount(double v)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(v, 'f', 2);
}

QString count(qint64 v)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(v);
}

QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(bytes / 1048576.0, 'f', 1)
           + QStringLiteral(" MB");
}

}  // namespace

namespace OperatorCommands {

int backup(const QString &database, const QString &file, QTextStream &out, QTextStream &err)
{
    try {
        QElapsedTimer timer;
        timer.start();
        SqliteMaintenance::backup(database, file);
        out << "Yedek alındı: " << file << " (" << megabytes(QFileInfo(file).size()) << ", "
            << timer.elapsed() << " ms)" << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int restore(const QString &file, const QString &database, QTextStream &out, QTextStream &err)
{
    try {
        SqliteMaintenance::restore(file, database);
        out << "Yedek geri yüklendi: " << file << " -> " << database << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int check(const QString &database, QTextStream &out, QTextStream &err)
{
    try {
        const QStringList found = SqliteMaintenance::problems(database);
        if (found.isEmpty()) {
            out << "Veritabanı sağlam: " << database << Qt::endl;
            return 0;
        }
        err << "Veritabanında sorun var: " << database << Qt::endl;
        for (const QString &p : found)
            err << "  " << p << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int status(const QString &database, QTextStream &out, QTextStream &err)
{
    try {
        const SqliteMaintenance::Status s = SqliteMaintenance::status(database);
        out << "Telvin sunucusu " << TELVIN_VERSION << Qt::endl
            << "Veritabanı: " << database << " (şema " << s.schemaVersion << ", "
            << megabytes(s.bytes) << ")" << Qt::endl
            << "Kullanıcılar: " << count(s.users) << "  Cariler: " << count(s.accounts)
            << "  Stoklar: " << count(s.stockItems) << Qt::endl
            << "Siparişler: " << count(s.orders) << " (" << count(s.orderLines) << " satır)"
            << "  Sepet satırları: " << count(s.basketLines) << Qt::endl
            << "Gönderilmeyi bekleyen mailler: " << count(s.mailsWaiting) << Qt::endl;
        if (s.lastOrders.empty()) {
            out << "Henüz sipariş yok." << Qt::endl;
            return 0;
        }
        out << "Son siparişler:" << Qt::endl;
        for (const auto &o : s.lastOrders) {
            const QDate day = QDate(1899, 12, 30).addDays(qint64(o.date));
            out << "  #" << o.id << "  " << day.toString(QStringLiteral("dd.MM.yyyy")) << ' '
                << o.time << "  " << o.accountCode << ' ' << o.accountName << "  "
                << amount(o.net) << " TL" << Qt::endl;
        }
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

bool applyConfigFile(QStringList &arguments, const QStringList &valueOptions,
                     const QStringList &flagOptions, QString *error)
{
    QString path;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--config") && i + 1 < arguments.size()) {
            path = arguments[i + 1];
            arguments.remove(i, 2);
            break;
        }
        if (arguments[i].startsWith(QLatin1String("--config="))) {
            path = arguments[i].mid(9);
            arguments.remove(i);
            break;
        }
    }
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("Ayar dosyası okunamadı: %1").arg(path);
        return false;
    }
    const auto given = [&](const QString &name) {
        for (const QString &a : arguments)
            if (a == QLatin1String("--") + name || a.startsWith(QLatin1String("--") + name + '='))
                return true;
        return false;
    };
    QStringList added;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        const bool flag = flagOptions.contains(name);
        if (name == QLatin1String("config") || (!flag && !valueOptions.contains(name))) {
            *error = QStringLiteral("%1:%2: bilinmeyen ayar \"%3\"")
                         .arg(path)
                         .arg(lineNo)
                         .arg(name);
            return false;
        }
        if (given(name))
            continue;  // the command line wins
        if (flag) {
            if (value.isEmpty() || value == QLatin1String("1") || value == QLatin1String("true")
                || value == QLatin1String("evet"))
                added << QLatin1String("--") + name;
            continue;
        }
        if (value.isEmpty())
            continue;  // left unset in the file
        added << QLatin1String("--") + name << value;
    }
    arguments.append(added);
    return true;
}

}  // namespace OperatorCommands
