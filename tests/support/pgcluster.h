#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL cluster of a test's own: created with initdb in a temporary folder, started
// with pg_ctl on a free loopback port, stopped and removed with the object. Runs the
// server as an unprivileged user ("nobody") when the test runs as root, since PostgreSQL
// refuses to run as root.
class PgCluster
{
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // False with error() set when PostgreSQL's programs are missing or would not start.
    bool start();
    void stop();
    // A fresh empty database; answers its connection URI.
    QString createDatabase(const QString &name);
    QString uri(const QString &database = QStringLiteral("postgres")) const;
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // The folder of initdb, pg_ctl and postgres; empty when PostgreSQL is not installed.
    static QString binDir();

private:
    bool runAsOwner(const QString &program, const QStringList &args);

    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
};
