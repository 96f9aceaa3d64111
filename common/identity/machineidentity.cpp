// Identity routines of utils.h and the default, Linux-backed sources they read.
#include "machineidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Both names are read into a buffer of 16 characters: a name that does not fit with its
// terminator is not read at all.
constexpr int kNameBuffer = 16;

// Names of 16 characters or more give an empty string; 15 is the longest length kept.
QString fitName(const QString &name)
{
    return name.size() >= kNameBuffer ? QString() : name;
}

// A missing or unreadable file gives an empty string.
QString readTrimmed(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The disk that holds the root file system stands for the first physical drive.
QString systemDiskSerial()
{
    // The root file system's device number leads through /sys/dev/block to the sysfs directory of
    // the device that holds it.
    struct stat st {};
    if (::stat("/", &st) != 0)
        return QString();
    const QString devLink = QStringLiteral("/sys/dev/block/%1:%2")
                                .arg(major(st.st_dev)).arg(minor(st.st_dev));
    QString sysPath = QFileInfo(devLink).canonicalFilePath();
    if (sysPath.isEmpty())
        return QString();
    // A partition's sysfs directory sits inside its disk's directory, so the parent is taken to
    // reach the whole disk.
    if (QFileInfo::exists(sysPath + QStringLiteral("/partition")))
        sysPath = QFileInfo(sysPath).path();
    const QString devNumbers = readTrimmed(sysPath + QStringLiteral("/dev"));
    if (!devNumbers.isEmpty()) {
        // The disk's "major:minor" names its udev database file; the value after the 18-character
        // "E:ID_SERIAL_SHORT=" prefix is returned.
        QFile udev(QStringLiteral("/run/udev/data/b") + devNumbers);
        if (udev.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : udev.readAll().split('\n')) {
                if (line.startsWith("E:ID_SERIAL_SHORT="))
                    return QString::fromUtf8(line.mid(18));
            }
        }
    }
    // Without a udev entry, the sysfs serial files are tried in this order and the first non-empty
    // one is returned.
    for (const char *leaf : {"/device/serial", "/serial", "/device/vpd_pg80"}) {
        const QString serial = readTrimmed(sysPath + QLatin1String(leaf));
        if (!serial.isEmpty())
            return serial;
    }
    return QString();
}

QList<AdapterStatus> systemAdapters()
{
    QList<AdapterStatus> list;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const QString text = iface.hardwareAddress();
        AdapterStatus status;
        const QStringList parts = text.split(u':');
        // Interfaces without a colon-separated address of at least six parts still get an entry
        // with ok left false, so the list keeps one entry per interface.
        if (parts.size() >= 6) {
            status.ok = true;
            for (const QString &p : parts)
                status.address.append(char(p.toUInt(nullptr, 16)));
        }
        list << status;
    }
    return list;
}

QString systemUserName()
{
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

MachineSources defaultSources()
{
    // Each source is a std::function, so a test can replace any of them through machineSources and
    // restore all of them with resetMachineSources.
    MachineSources s;
    s.computerName = [] { return QSysInfo::machineHostName(); };
    s.userName = systemUserName;
    s.hostAddresses = [] { return QHostInfo::fromName(QHostInfo::localHostName()).addresses(); };
    s.adapters = systemAdapters;
    s.diskSerial = systemDiskSerial;
    s.fileExists = [](const QString &path) { return QFileInfo(path).isFile(); };
    s.readFile = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    return s;
}

}  // namespace

MachineSources &machineSources()
{
    // Built once on first use; later replacements change this same object.
    static MachineSources sources = defaultSources();
    return sources;
}

void resetMachineSources()
{
    machineSources() = defaultSources();
}

QString GetLocalComputerName()
{
    return fitName(machineSources().computerName());
}

QString GetWindowsUserName()
{
    return fitName(machineSources().userName());
}

QString GetLocalIp()
{
    for (const QHostAddress &a : machineSources().hostAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    // Without any IPv4 address, the loopback text is returned.
    return QStringLiteral("127.0.0.1");
}

QString GetMacAddress()
{
    static const QString allZero = QStringLiteral("00-00-00-00-00-00");
    const QList<AdapterStatus> adapters = machineSources().adapters();
    QString result;
    // result is cleared for each adapter, and the loop stops at the first text other than all
    // zeros. An adapter without a readable address leaves result empty, which also stops the loop.
    // If every adapter reads all zeros, the last one's text is returned.
    for (const AdapterStatus &a : adapters) {
        result.clear();
        if (a.ok && a.address.size() >= 6) {
            QStringList pairs;
            for (int i = 0; i < 6; ++i)
                pairs << QStringLiteral("%1").arg(quint8(a.address[i]), 2, 16, QLatin1Char('0'));
            result = pairs.join(u'-').toUpper();
        }
        if (result != allZero)
            break;
    }
    return result;
}

QString GetDiskSerial()
{
    return machineSources().diskSerial().toUpper();
}

QString GetComputerId()
{
    // The disk serial is preferred; the MAC text is used only when no serial was found, and spaces
    // inside either are removed.
    QString id = GetDiskSerial().trimmed();
    if (id.isEmpty())
        id = GetMacAddress().trimmed();
    id.remove(QLatin1Char(' '));
    return id;
}
