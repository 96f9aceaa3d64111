/*
 * Manages a PostgreSQL server for one test. start locates the programs, runs initdb into the
 * temporary folder, and runs pg_ctl start on a free port. stop, or the destructor, runs pg_ctl
 * stop. runAsOwner runs each server program directly, or through runuser when the process is root,
 * and stores the program's output in m_error on failure. m_running makes stop act only after a
 * successful start, and only once.
 */
#include "pgcluster.h"

#include "loopback.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

PgCluster::PgCluster() = default;

PgCluster::~PgCluster()
{
    stop();
}

QString PgCluster::binDir()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Version folders are sorted by name and walked from the end, so the last name in that order
    // that has an initdb wins. Of 14 and 16, the bin folder of 16 is returned.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QString bin = versions.filePath(*it + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return QString();
}

bool PgCluster::runAsOwner(const QString &program, const QStringList &args)
{
    QProcess p;
    // As root, the program runs as runuser -u nobody -- program args.
    if (geteuid() == 0)
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                            program}
                    + args);
    else
        p.start(program, args);
    // Fails on a two-minute timeout, a crash, or a nonzero exit. m_error then holds the program,
    // its stderr, then its stdout.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        m_error = QStringLiteral("%1: %2%3").arg(program, QString::fromUtf8(p.readAllStandardError()),
                                                QString::fromUtf8(p.readAllStandardOutput()));
        return false;
    }
    return true;
}

bool PgCluster::start()
{
    const QString bin = binDir();
    if (bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    // Only when running as root: the folder gets full owner access and execute-only for group and
    // others, then is chowned to uid and gid 65534.
    if (geteuid() == 0) {
        // The unprivileged owner must reach and own the cluster's folder.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                | QFileDevice::ExeOther);
        if (::chown(QFile::encodeName(m_dir.path()).constData(), 65534, 65534) != 0) {
            m_error = QStringLiteral("cannot hand the cluster folder to nobody");
            return false;
        }
    }
    // initdb creates the cluster with superuser telvin, trust authentication, UTF8 encoding and
    // the C.UTF-8 locale. -N skips waiting for files to be synced to disk.
    if (!runAsOwner(bin + QStringLiteral("/initdb"),
                    {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("telvin"),
                     QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                     QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-N")}))
        return false;
    m_port = Loopback::freePort();
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 "
                                           "-c fsync=off -c synchronous_commit=off "
                                           "-c full_page_writes=off -c max_connections=200")
                                .arg(m_port)
                                .arg(m_dir.path());
    // -w makes pg_ctl wait until the server accepts connections, so start returns true only with a
    // usable server.
    if (!runAsOwner(bin + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), data, QStringLiteral("-l"),
                     m_dir.filePath(QStringLiteral("log")), QStringLiteral("-o"), options,
                     QStringLiteral("-w"), QStringLiteral("start")}))
        return false;
    // Set only after both programs succeed, so after a failed start stop does nothing.
    m_running = true;
    return true;
}

void PgCluster::stop()
{
    if (!m_running)
        return;
    // Cleared first, so the destructor after an explicit stop does nothing. -m fast disconnects
    // clients instead of waiting for them.
    m_running = false;
    runAsOwner(binDir() + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")),
                QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                QStringLiteral("stop")});
}

QString PgCluster::uri(const QString &database) const
{
    return QStringLiteral("postgresql://telvin@127.0.0.1:%1/%2").arg(m_port).arg(database);
}

QString PgCluster::createDatabase(const QString &name)
{
    QProcess p;
    // createdb runs as the current user, without runuser, and connects over TCP as telvin; the
    // trust authentication set by initdb lets it in.
    p.start(binDir() + QStringLiteral("/createdb"),
            {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
             QString::number(m_port), QStringLiteral("-U"), QStringLiteral("telvin"), name});
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        m_error = QString::fromUtf8(p.readAllStandardError());
    // The URI is answered even when createdb failed; only error() shows the failure.
    return uri(name);
}
