#pragma once

#include <QString>
#include <QStringList>

// A program run to its end, for tests that check what a tool prints.
struct ProgramRun
{
    int code = -1;  // -1: crashed, could not start or timed out
    QString out, err;
};

ProgramRun runProgram(const QString &program, const QStringList &args,
                      int timeoutMs = 180000);
