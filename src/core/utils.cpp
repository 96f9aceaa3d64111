/*
 * Holds small helpers that keep no state of their own. One gives Float fields the amount display
 * format, two test a dataset and move its cursor, and two return folders, creating the settings
 * one on demand. The rest build percent-encoded URLs or look for programs at fixed install paths
 * through machineSources().
 */
#include "utils.h"

#include "dataset.h"
#include "numberformat.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <QtEndian>

// ---- Formats and rounding

void SetFloatDisplayFormats(Dataset &dataset)
{
    for (int i = 0; i < dataset.FieldCount(); ++i) {
        Field &f = dataset.Fields(i);
        if (f.DataType() == FieldType::Float)
            f.SetDisplayFormat(kAmountFormat);
    }
}

// ---- Dataset tests

bool DataSetHasRows(const Dataset &dataset)
{
    return dataset.Active() && dataset.RecordCount() > 0;
}

bool LocateSelectedRow(Dataset &dataset)
{
    // Returns true whenever the dataset has rows, whether or not any row has SEC equal to 1. The
    // cursor stops on the first such row, or at Eof when none matches, so a caller tells the two
    // cases apart with Eof().
    if (!DataSetHasRows(dataset))
        return false;
    dataset.First();
    while (!dataset.Eof()) {
        if (dataset.FieldByName(QStringLiteral("SEC")).AsInteger() == 1)
            break;
        dataset.Next();
    }
    return true;
}

// ---- Folders

QString GetDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString GetSettingsFolder()
{
    // The roaming configuration folder of the user; relative when the system has none.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // When the system has no configuration location, the folder is "telvinotomotiv" relative to
    // the working directory. mkpath creates it, with any missing parents, before the path is
    // returned.
    const QString path = base.isEmpty() ? QStringLiteral("telvinotomotiv")
                                        : base + QStringLiteral("/telvinotomotiv");
    QDir().mkpath(path);
    return path;
}

// ---- Web

namespace {

// A UTF-8 byte from 0x21 to 0x7E passes through unless it is in the unsafe set and not in keep.
// Every other byte becomes an upper-case %XX, space and non-ASCII included, so "ç" (bytes C3 A7)
// becomes "%C3%A7". "/", "=" and "&" are outside the unsafe set and stay as they are.
QString percentEncode(const QString &part, const QByteArray &keep)
{
    static const QByteArray unsafe("*#%<> []\"\\^`{|}");
    QString out;
    const QByteArray utf8 = part.toUtf8();
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F && (!unsafe.contains(char(c)) || keep.contains(char(c))))
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

}  // namespace

QString UrlEncode(const QString &url)
{
    // Scheme and authority stay; path and query are encoded piecewise so that the separators
    // ("/", "?", "&", "=") keep their meaning.
    QString rest = url;
    QString head;
    const int schemeEnd = rest.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        const int pathStart = rest.indexOf(u'/', schemeEnd + 3);
        const int queryStart = rest.indexOf(u'?', schemeEnd + 3);
        // The authority ends at the first "/" or "?" after "://", whichever comes first. With
        // neither, the whole string is head and nothing gets encoded.
        int cut = pathStart;
        if (cut < 0 || (queryStart >= 0 && queryStart < cut))
            cut = queryStart;
        if (cut < 0)
            cut = rest.size();
        head = rest.left(cut);
        rest = rest.mid(cut);
    }
    QString fragment;
    const int hash = rest.indexOf(u'#');
    if (hash >= 0) {
        fragment = rest.mid(hash);
        rest.truncate(hash);
    }
    const int q = rest.indexOf(u'?');
    const QString path = q >= 0 ? rest.left(q) : rest;
    QString out = head + percentEncode(path, QByteArray());
    if (q >= 0)
        out += u'?' + percentEncode(rest.mid(q + 1), QByteArray("?"));
    return out + fragment;
}

QString FindChromePath()
{
    const QStringList candidates = {
        QStringLiteral("C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"),
        QStringLiteral("C:\\Program Files (x86)\\Google\\Application\\chrome.exe"),
        QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"),
        QStringLiteral("C:\\Program Files\\Google\\Chrome\\chrome.exe"),
        QStringLiteral("C:\\Users\\") + GetWindowsUserName()
            + QStringLiteral("\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"),
    };
    // Candidates are tried in the listed order and the first one that exists is returned; an empty
    // string means none was found.
    for (const QString &path : candidates)
        if (machineSources().fileExists(path))
            return path;
    return QString();
}

int GetInternetExplorerVersion()
{
    QString path = QStringLiteral("C:\\Program Files (x86)\\Internet Explorer\\IEXPLORE.EXE");
    if (!machineSources().fileExists(path)) {
        path = QStringLiteral("C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE");
        if (!machineSources().fileExists(path))
            return 0;
    }
    // The fixed file-version block starts with its signature; the major version is the upper
    // half of the most significant version word.
    const QByteArray image = machineSources().readFile(path);
    static const char signature[] = {'\xBD', '\x04', '\xEF', '\xFE'};
    const int at = image.indexOf(QByteArray(signature, 4));
    // The check needs the 4 signature bytes plus 8 more, because the version word is read at
    // offset 8 from the signature. Example: a word of 0x000B0000 gives 11. A missing file or a
    // missing block gives 0.
    if (at < 0 || at + 12 > image.size())
        return 0;
    const quint32 versionMs = qFromLittleEndian<quint32>(image.constData() + at + 8);
    return int(versionMs >> 16);
}
