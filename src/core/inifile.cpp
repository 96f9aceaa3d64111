/*
 * Keeps an INI file as its list of lines, so comments, order and unknown entries survive a
 * rewrite. Every read searches the lines again, and sections and keys match case-insensitively.
 * Writes change only the list in memory; UpdateFile saves all of it with CRLF endings.
 */
#include "inifile.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

IniFile::IniFile(const QString &path) : m_path(path)
{
    // A missing or unreadable file gives an empty list, and the first UpdateFile creates the file.
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        QString text = QString::fromUtf8(f.readAll());
        // CR is dropped so that CRLF files split into clean lines. Trailing blank lines are
        // removed so that appended sections do not pile up gaps.
        text.remove(u'\r');
        m_lines = text.split(u'\n');
        while (!m_lines.isEmpty() && m_lines.last().trimmed().isEmpty())
            m_lines.removeLast();
    }
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']')
            && t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    // A section runs until the next line that starts with '['. eq > 0 skips lines without '=' and
    // lines with nothing before it.
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (t.startsWith(u'['))
            break;
        const int eq = t.indexOf(u'=');
        if (eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int s = findSection(section);
    const int k = s < 0 ? -1 : findKey(s, key);
    if (k < 0)
        return def;
    const QString &line = m_lines[k];
    // Returns everything after the first '=' untrimmed, so "Port= 9090" yields " 9090".
    return line.mid(line.indexOf(u'=') + 1);
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    const QString v = ReadString(section, key, QString()).trimmed();
    if (v.isEmpty())
        return def;
    bool ok = false;
    // Only integers count: "1" or "-3" is true and "0" is false, while "yes" or an empty value
    // gives def.
    const int n = v.toInt(&ok);
    return ok ? n != 0 : def;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Line breaks would split the entry; they cannot be stored in a value.
    QString clean = value;
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    int s = findSection(section);
    if (s < 0) {
        m_lines << QStringLiteral("[%1]").arg(section);
        s = int(m_lines.size()) - 1;
    }
    const int k = findKey(s, key);
    const QString line = key + u'=' + clean;
    if (k >= 0) {
        m_lines[k] = line;
        return;
    }
    int end = s + 1;
    while (end < m_lines.size() && !m_lines[end].trimmed().startsWith(u'['))
        ++end;
    // A new key goes after the section's last entry, before the blank lines that separate it from
    // the next section. In "[A]", "x=1", "", "[B]" it lands at index 2, ahead of the blank line.
    while (end > s + 1 && m_lines[end - 1].trimmed().isEmpty())
        --end;
    m_lines.insert(end, line);
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::UpdateFile()
{
    // QSaveFile replaces the file only on commit, so a failed write leaves the old settings in
    // place. Any failure throws with the path and Qt's error text.
    QSaveFile f(m_path);
    const QByteArray data = (m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // Settings may hold a remembered password: only the owner reads them.
    if (!f.open(QIODevice::WriteOnly)
        || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(data) != data.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("%1 yazılamadı: %2").arg(m_path, f.errorString()).toStdString());
}
