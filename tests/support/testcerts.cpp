/*
 * Runs the certificate script on a folder and fills TestCerts with the paths of the files it is
 * expected to write, reading ca.pem into caPem. A timeout, crash or nonzero exit returns a default
 * TestCerts and, when error is given, the process error and the script's stderr. valid() hangs
 * only on caPem, so a script that exits 0 without a readable ca.pem still yields invalid
 * certificates with its own error text.
 */
#include "testcerts.h"

#include <QDir>
#include <QFile>
#include <QProcess>

TestCerts TestCerts::make(const QString &folder, const QStringList &names, QString *error)
{
    TestCerts certs;
    QProcess script;
    script.start(QStringLiteral(TELVIN_TLS_CERTS_SCRIPT), QStringList { folder } + names);
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("tls-certs: %1 %2").arg(script.errorString(),
                QString::fromUtf8(script.readAllStandardError()));
        return certs;
    }
    const QDir dir(folder);
    certs.caFile = dir.filePath(QStringLiteral("ca.pem"));
    certs.certificateFile = dir.filePath(QStringLiteral("server.pem"));
    certs.keyFile = dir.filePath(QStringLiteral("server.key"));
    QFile ca(certs.caFile);
    if (ca.open(QIODevice::ReadOnly))
        certs.caPem = ca.readAll();
    if (!certs.valid() && error)
        *error = QStringLiteral("tls-certs wrote no %1").arg(certs.caFile);
    return certs;
}

bool TestCerts::wanted()
{
    // Only the exact value "1" turns TLS on; any other value or an unset variable leaves the tests
    // in clear.
    return qEnvironmentVariable("TELVIN_TEST_TLS") == QLatin1String("1");
}
