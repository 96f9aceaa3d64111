/*
 * Tests Platform::installPackage with shell scripts named pkexec and apt-get in a temporary folder
 * that is the whole PATH during each call. Each data row picks pkexec's exit code, or no pkexec at
 * all, and whether the desktop opener succeeds. Each run then checks the outcome and detail text,
 * and either the arguments pkexec received or the URL handed to the desktop.
 */
#include "hookrecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The default installer behind Platform::installPackage, with stand-ins for pkexec and
// apt-get on the PATH: what it runs, and how their answers read to the user.
class TestInstallPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_bin;
    // PATH as found at start; it is put back after each call and again in cleanupTestCase.
    QByteArray m_path;

    void script(const QString &name, const QByteArray &body)
    {
        QFile f(m_bin.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        // The owner execute bit is needed for the PATH lookup to find and run the script; QVERIFY
        // above returns from script() early when the file cannot be created.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

private slots:
    void initTestCase()
    {
        // Saved before any row changes PATH, so every row can restore the same value.
        m_path = qgetenv("PATH");
        // apt-get is only looked up; pkexec, when present, records how it was called.
        script("apt-get", "exit 0\n");
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    void outcomes_data()
    {
        QTest::addColumn<int>("pkexecCode");  // -1: no pkexec on this machine
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("detail");
        using O = InstallResult::Outcome;
        QTest::newRow("installed") << 0 << false << int(O::Installed) << QString();
        // Exit codes 126 and 127 give the same detail, so a closed password dialog and a refused
        // authorisation read alike to the user.
        QTest::newRow("password dialog closed") << 126 << false << int(O::Failed)
                                                << "yönetici izni verilmedi";
        QTest::newRow("not authorised") << 127 << false << int(O::Failed)
                                        << "yönetici izni verilmedi";
        // The pkexec script prints "E: kırık paket" on every run, and only this row expects that
        // line in the detail, after apt-get's exit code.
        QTest::newRow("apt-get failed") << 100 << false << int(O::Failed)
                                        << "apt-get 100 koduyla bitti: E: kırık paket";
        QTest::newRow("no pkexec, desktop installer") << -1 << true << int(O::OpenedByDesktop)
                                                      << QString();
        QTest::newRow("no pkexec, no desktop installer")
            << -1 << false << int(O::Failed)
            << "yönetici izni isteyecek program (pkexec) bu bilgisayarda yok";
    }

    void outcomes()
    {
        QFETCH(int, pkexecCode);
        QFETCH(bool, desktopOpens);
        QFETCH(int, outcome);
        QFETCH(QString, detail);
        // Each row starts with no pkexec and no args file, so a script or record left by an
        // earlier row cannot leak in.
        QFile::remove(m_bin.filePath("pkexec"));
        const QString args = m_bin.filePath("args");
        QFile::remove(args);
        if (pkexecCode >= 0)
            script("pkexec", "echo \"$@\" > '" + args.toUtf8() + "'\necho 'E: kırık paket'\nexit "
                                 + QByteArray::number(pkexecCode) + "\n");
        // PATH holds only the temporary folder, so only the scripts written here can be found by
        // name.
        qputenv("PATH", QFile::encodeName(m_bin.path()));
        HookRecorder hooks;
        hooks.desktopOpens = desktopOpens;
        Platform::observers().installPackage = nullptr;  // the real installer

        const InstallResult r = Platform::installPackage("/home/bayi/telvin-b2b.deb");
        // PATH is restored before the checks because a failing QCOMPARE returns at once and would
        // leave PATH pointing at the folder.
        qputenv("PATH", m_path);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.detail, detail);
        if (pkexecCode >= 0) {
            QFile called(args);
            QVERIFY(called.open(QIODevice::ReadOnly));
            // pkexec must be given apt-get by the full path found on PATH, followed by install -y
            // and the package path.
            QCOMPARE(called.readAll().trimmed(),
                     (m_bin.filePath("apt-get") + " install -y /home/bayi/telvin-b2b.deb").toUtf8());
            QVERIFY(hooks.openedUrls.isEmpty());
        } else {
            // Without pkexec, the package file is handed to the desktop as a local URL whether or
            // not the desktop opens it.
            QCOMPARE(hooks.openedUrls,
                     QList<QUrl>{QUrl::fromLocalFile("/home/bayi/telvin-b2b.deb")});
        }
    }
};

QTEST_GUILESS_MAIN(TestInstallPackage)
#include "tst_installpackage.moc"
