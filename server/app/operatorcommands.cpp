/*
 * Carries out the operator's maintenance and publishing commands, each returning a process exit
 * code and writing its report to the out or err stream it is given. The database care commands
 * hand the work to SqliteMaintenance and turn any exception into its message on err and code 1.
 * Key making and update publishing write files through two helpers: writeSecret creates a new
 * owner-only file and never replaces one, while saveFile replaces a file whole. applyConfigFile
 * runs before the command line is parsed and only removes the --config option and adds arguments.
 */
#include "operatorcommands.h"

#include "distributorservice.h"
#include "sessionproof.h"
#include "sqlitemaintenance.h"
#include "storage.h"
#include "updatesignature.h"
#include "webendpoints.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Uses the Turkish locale with two decimals, so 1234.5 prints as 1.234,50 in the order lines of
// status.
QString amount(double v)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(v, 'f', 2);
}

// Adds the locale's group separator: 12345 prints as 12.345.
QString count(qint64 v)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(v);
}

// Divides by 1048576 and keeps one decimal: 1572864 bytes print as 1,5 MB.
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(bytes / 1048576.0, 'f', 1)
           + QStringLiteral(" MB");
}

// Writes a new file readable by its owner only; an existing file is never replaced.
bool writeSecret(const QString &path, const QByteArray &data, QString *error)
{
    // The encoded name is kept so that unlink below removes exactly the path that open created.
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes open fail when the path already exists, even if it appeared after the caller's
    // own check; mode 0600 gives read and write to the owner alone.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    qsizetype written = 0;
    // A write may take fewer bytes than asked, so the loop goes on from `written` until all are
    // out; EINTR repeats the call, and any other failure or a zero-byte write stops the loop
    // short.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // Success needs every byte written and fsync to succeed, so the key is on disk before the
    // caller reports it.
    const bool ok = written == data.size() && ::fsync(fd) == 0;
    if (!ok)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    // A short or unsynced file is removed, so the path is free again and a later updateKey is not
    // refused by its existence check.
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

bool saveFile(const QString &path, const QByteArray &data, QTextStream &err)
{
    // QSaveFile writes to a temporary file and commit renames it over the path, so a reader sees
    // either the old file or the new one whole; on any failure the old file stays as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    err << "Dosya yazılamadı: " << path << " (" << file.errorString() << ")" << Qt::endl;
    return false;
}

}  // namespace

namespace OperatorCommands {

int backup(const QString &database, const QString &file, QTextStream &out, QTextStream &err)
{
    try {
        // The size comes from the file the backup wrote, read only after SqliteMaintenance::backup
        // returned without throwing.
        QElapsedTimer timer;
        timer.start();
        SqliteMaintenance::backup(database, file);
        out << "Yedek alındı: " << file << " (" << megabytes(QFileInfo(file).size()) << ", "
            << timer.elapsed() << " ms)" << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int restore(const QString &file, const QString &database, QTextStream &out, QTextStream &err)
{
    try {
        SqliteMaintenance::restore(file, database);
        out << "Yedek geri yüklendi: " << file << " -> " << database << Qt::endl;
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int check(const QString &database, QTextStream &out, QTextStream &err)
{
    try {
        // An empty list means no problems and code 0; otherwise each problem goes to err indented
        // by two spaces and the code is 1.
        const QStringList found = SqliteMaintenance::problems(database);
        if (found.isEmpty()) {
            out << "Veritabanı sağlam: " << database << Qt::endl;
            return 0;
        }
        err << "Veritabanında sorun var: " << database << Qt::endl;
        for (const QString &p : found)
            err << "  " << p << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int status(const QString &database, QTextStream &out, QTextStream &err)
{
    try {
        const SqliteMaintenance::Status s = SqliteMaintenance::status(database);
        out << "Telvin sunucusu " << TELVIN_VERSION << Qt::endl
            << "Veritabanı: " << database << " (şema " << s.schemaVersion << ", "
            << megabytes(s.bytes) << ")" << Qt::endl
            << "Kullanıcılar: " << count(s.users) << "  Cariler: " << count(s.accounts)
            << "  Stoklar: " << count(s.stockItems) << Qt::endl
            << "Siparişler: " << count(s.orders) << " (" << count(s.orderLines) << " satır)"
            << "  Sepet satırları: " << count(s.basketLines) << Qt::endl
            << "Gönderilmeyi bekleyen mailler: " << count(s.mailsWaiting) << Qt::endl;
        // A database without orders still answers code 0 after the counts.
        if (s.lastOrders.empty()) {
            out << "Henüz sipariş yok." << Qt::endl;
            return 0;
        }
        out << "Son siparişler:" << Qt::endl;
        for (const auto &o : s.lastOrders) {
            // o.date counts days from 30 December 1899, so 0 is that day itself and each unit adds
            // one day; the result prints as day.month.year.
            const QDate day = QDate(1899, 12, 30).addDays(qint64(o.date));
            out << "  #" << o.id << "  " << day.toString(QStringLiteral("dd.MM.yyyy")) << ' '
                << o.time << "  " << o.accountCode << ' ' << o.accountName << "  "
                << amount(o.net) << " TL" << Qt::endl;
        }
        return 0;
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

int updateKey(const QString &file, QTextStream &out, QTextStream &err)
{
    const QString publicFile = file + QStringLiteral(".pub");
    // Both paths are checked before a key is made, so an existing pair is never half replaced.
    for (const QString &path : {file, publicFile}) {
        if (QFileInfo::exists(path)) {
            err << "Dosya zaten var, anahtarın üzerine yazılmaz: " << path << Qt::endl;
            return 1;
        }
    }
    QString error;
    const UpdateSignature::KeyPair pair = UpdateSignature::makeKeyPair(&error);
    // An empty private PEM means makeKeyPair failed, and its error text is what gets printed.
    if (pair.privatePem.isEmpty()) {
        err << error << Qt::endl;
        return 1;
    }
    if (!writeSecret(file, pair.privatePem, &error)) {
        err << "Özel anahtar yazılamadı: " << file << " (" << error << ")" << Qt::endl;
        return 1;
    }
    // Without the public half the private key is useless, so it is removed, leaving neither file
    // and letting a rerun pass the existence check.
    if (!saveFile(publicFile, pair.publicPem, err)) {
        QFile::remove(file);
        return 1;
    }
    out << "Özel anahtar: " << file
        << " (yalnızca sahibi okuyabilir; güncelleme yayınlarken kullanın, sunucuda saklamayın)"
        << Qt::endl
        << "Açık anahtar: " << publicFile << " (istemci -DTELVIN_UPDATE_PUBLIC_KEY=" << publicFile
        << " ile derlenir)" << Qt::endl
        << QString::fromLatin1(pair.publicPem);
    // The PEM text is written last without Qt::endl, so the stream is flushed here.
    out.flush();
    return 0;
}

int publishUpdate(Storage &storage, const QString &folder, const QString &package,
                  const QString &keyFile, int version, QTextStream &out, QTextStream &err)
{
    QFile key(keyFile);
    // An empty or unreadable key answers 2 before the package is even read.
    if (keyFile.isEmpty() || !key.open(QIODevice::ReadOnly)) {
        err << "Anahtar dosyası okunamadı (--key DOSYA): " << keyFile << Qt::endl;
        return 2;
    }
    QFile in(package);
    if (!in.open(QIODevice::ReadOnly)) {
        err << "Paket okunamadı: " << package << Qt::endl;
        return 1;
    }
    // The whole package is held in memory; the same bytes are checked, signed and written, so the
    // signature matches what is published.
    const QByteArray bytes = in.readAll();
    // The client hands it to apt: anything but a Debian package is a mistake of the operator.
    if (!bytes.startsWith("!<arch>\ndebian-binary")) {
        err << "Bu bir Debian paketi (.deb) değil: " << package << Qt::endl;
        return 2;
    }
    QString error;
    const QByteArray signature = UpdateSignature::sign(bytes, key.readAll(), &error);
    if (signature.isEmpty()) {
        err << error << ": " << keyFile << Qt::endl;
        return 2;
    }
    // With no version given it is one more than the stored one, and at least 2: an empty setting
    // reads as 0, giving max(0, 1) + 1 = 2; a stored 5 gives 6.
    if (version == 0)
        version = std::max(storage.setting(DistributorService::kUpdateVersionSetting).toInt(), 1)
                  + 1;
    if (!QDir().mkpath(folder)) {
        err << "Klasör oluşturulamadı: " << folder << Qt::endl;
        return 1;
    }
    // The signature goes last: a client that fetches in between gets a pair that does not
    // match and installs nothing.
    const QString target = folder + u'/' + WebEndpoints::kUpdatePackage;
    if (!saveFile(target, bytes, err) || !saveFile(target + QStringLiteral(".sig"), signature, err))
        return 1;
    // The version is stored only after both files were saved, so a failed publish leaves logins
    // announcing the previous version.
    storage.setSetting(DistributorService::kUpdateVersionSetting, QString::number(version));
    out << "Güncelleme yayınlandı: sürüm " << version << ", " << target << " ("
        << megabytes(bytes.size()) << ", imzası " << target << ".sig)" << Qt::endl;
    return 0;
}

bool applyConfigFile(QStringList &arguments, const QStringList &valueOptions,
                     const QStringList &flagOptions, QString *error)
{
    QString path;
    // Index 0 is the program, so the scan starts at 1; only the first --config is used, and it is
    // removed so the parser never sees it.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--config") && i + 1 < arguments.size()) {
            path = arguments[i + 1];
            // A --config with no value after it is not taken here and stays for the parser to
            // reject.
            arguments.remove(i, 2);
            break;
        }
        if (arguments[i].startsWith(QLatin1String("--config="))) {
            // mid(9) drops the nine characters of "--config=".
            path = arguments[i].mid(9);
            arguments.remove(i);
            break;
        }
    }
    // Without a configuration file the arguments stay as they were and the call succeeds.
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("Ayar dosyası okunamadı: %1").arg(path);
        return false;
    }
    // An option counts as given when an argument is exactly "--name" or starts with "--name=".
    const auto given = [&](const QString &name) {
        for (const QString &a : arguments)
            if (a == QLatin1String("--") + name || a.startsWith(QLatin1String("--") + name + '='))
                return true;
        return false;
    };
    // The file's options are collected apart and appended only once every line passed, so a
    // rejected line adds none of them.
    QStringList added;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line without '=' is a bare name with an empty value: "small" sets that flag, and a
        // value option without a value is skipped below.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        const bool flag = flagOptions.contains(name);
        // A name that is no option, or "config" itself, stops the whole file; the message gives
        // file and line, as "telvin.conf:7".
        if (name == QLatin1String("config") || (!flag && !valueOptions.contains(name))) {
            *error = QStringLiteral("%1:%2: bilinmeyen ayar \"%3\"")
                         .arg(path)
                         .arg(lineNo)
                         .arg(name);
            return false;
        }
        if (given(name))
            continue;  // the command line wins
        if (flag) {
            // Only an empty value, 1, true or evet sets a flag; "0" or "false" leave it unset
            // rather than being an error.
            if (value.isEmpty() || value == QLatin1String("1") || value == QLatin1String("true")
                || value == QLatin1String("evet"))
                added << QLatin1String("--") + name;
            continue;
        }
        // An empty value for a value option adds nothing, so the option keeps its command-line
        // default.
        if (value.isEmpty())
            continue;  // left unset in the file
        added << QLatin1String("--") + name << value;
    }
    arguments.append(added);
    return true;
}

int webAccess(Storage &storage, const QString &user, const QString &state, QTextStream &out,
              QTextStream &err)
{
    if (state != QLatin1String("on") && state != QLatin1String("off")) {
        err << "Geçersiz durum: " << state << " (on veya off)" << Qt::endl;
        return 2;
    }
    const auto found = storage.userByName(SessionProof::loginCase(user));
    if (!found) {
        err << "Kullanıcı bulunamadı: " << user << Qt::endl;
        return 1;
    }
    const bool allowed = state == QLatin1String("on");
    storage.setUserWebAccess(found->id, allowed);
    out << found->name << ": web erişimi " << (allowed ? "açık" : "kapalı") << Qt::endl;
    return 0;
}

}  // namespace OperatorCommands
