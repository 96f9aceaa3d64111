#pragma once

#include <QString>
#include <QStringList>

class QTextStream;
class Storage;

// The operator's commands for the database's care (backup, restore, check, status) and for
// signed client updates (update-key, publish-update). Each answers a process exit code and
// writes its Turkish report to out or err.
namespace OperatorCommands {

int backup(const QString &database, const QString &file, QTextStream &out, QTextStream &err);
int restore(const QString &file, const QString &database, QTextStream &out, QTextStream &err);
int check(const QString &database, QTextStream &out, QTextStream &err);
int status(const QString &database, QTextStream &out, QTextStream &err);

// Makes the Ed25519 key pair that signs updates: the private key in `file` (owner only),
// the public one in `file`.pub, and prints the public key. Never overwrites a key.
int updateKey(const QString &file, QTextStream &out, QTextStream &err);
// Signs the client package with the private key in `keyFile` and publishes it with its
// signature in `folder` (the web side serves both); from then on logins announce `version`
// (0: one more than the last published, 2 the first time).
int publishUpdate(Storage &storage, const QString &folder, const QString &package,
                  const QString &keyFile, int version, QTextStream &out, QTextStream &err);

// Allows (`state` "on") or forbids ("off") the user's sign-in to the web shop; a forbidden
// user's open web sessions end at their next request.
int webAccess(Storage &storage, const QString &user, const QString &state, QTextStream &out,
              QTextStream &err);

// Adds the options a configuration file sets ("name = value" lines, '#' comments; names
// are the long option names) to the arguments, unless the command line gives them. False
// with `error` set for a file that cannot be read or a name that is no option.
bool applyConfigFile(QStringList &arguments, const QStringList &valueOptions,
                     const QStringList &flagOptions, QString *error);

}  // namespace OperatorCommands
