/*
 * Runs a program to completion within timeoutMs and answers its exit code and its stdout and
 * stderr decoded as UTF-8. A program that overruns is killed, and only err is filled.
 */
#include "programrun.h"

#include <QProcess>

ProgramRun runProgram(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1: did not finish (%2)").arg(program, p.errorString());
        return r;
    }
    // A crash gives code -1 instead of the exit code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
