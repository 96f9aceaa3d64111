#pragma once

// Who this machine is: the identity a client signs in with (disk serial, else the first
// adapter's address). Shared by the desktop client and telvin-call.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

// One network adapter as the address walk sees it: a failed status request has ok == false.
struct AdapterStatus
{
    bool ok = false;
    QByteArray address;  // hardware address bytes; the first six are used
};

// Where the identity routines and probes read the machine. Tests replace members to feed
// serials with blanks, missing serials, all-zero adapters or a fake file system.
struct MachineSources
{
    std::function<QString()> computerName;
    std::function<QString()> userName;
    std::function<QList<QHostAddress>()> hostAddresses;  // addresses of the local host name
    std::function<QList<AdapterStatus>()> adapters;
    std::function<QString()> diskSerial;                 // raw serial of the system disk
    std::function<bool(const QString &path)> fileExists;
    std::function<QByteArray(const QString &path)> readFile;
};

MachineSources &machineSources();
void resetMachineSources();

QString GetLocalComputerName();
QString GetWindowsUserName();
QString GetLocalIp();
QString GetMacAddress();
QString GetDiskSerial();
QString GetComputerId();
