#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// The operator's commands for the database's care: backup, restore, check and status.
// Each answers a process exit code and writes its Turkish report to out or err.
namespace OperatorCommands {

int backup(const QString &database, const QString &file, QTextStream &out, QTextStream &err);
int restore(const QString &file, const QString &database, QTextStream &out, QTextStream &err);
int check(const QString &database, QTextStream &out, QTextStream &err);
int status(const QString &database, QTextStream &out, QTextStream &err);

// Adds the options a configuration file sets ("name = value" lines, '#' comments; names
// are the long option names) to the arguments, unless the command line gives them. False
// with `error` set for a file that cannot be read or a name that is no option.
bool applyConfigFile(QStringList &arguments, const QStringList &valueOptions,
                     const QStringList &flagOptions, QString *error);

}  // namespace OperatorCommands
