/*
 * Runs a Python SMTP server script as a child process on a loopback port and reads back the mails
 * it stores as .eml files in a temporary folder. The port is fixed once in the constructor, and
 * start() first stops any running process, so a sink can be stopped and started again on the same
 * port. messages() reads the stored files in name order, and waitForMessages() polls it. The
 * static helpers parse a single message's header block and base64 body and use no state of the
 * sink.
 */
#include "smtpsink.h"

#include "loopback.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

SmtpSink::SmtpSink()
{
    m_port = Loopback::freePort();
}

SmtpSink::~SmtpSink()
{
    stop();
}

bool SmtpSink::start()
{
    // A restart replaces the process but keeps m_dir, so mails taken before the restart still
    // appear in messages().
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Debian's interpreter is the one that has the aiosmtpd package.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    m_process->start(python,
                     {QStringLiteral(TELVIN_SMTP_SINK), QString::number(m_port), m_dir.path()});
    QByteArray seen;
    // Output is collected across reads because "ready" may arrive split over several chunks; each
    // wait allows 30 s of silence, and a timeout or an exit ends the loop with everything seen put
    // into the error.
    while (m_process->waitForReadyRead(30000)) {
        seen += m_process->readAllStandardOutput();
        if (seen.contains("ready"))
            return true;
    }
    m_error = QStringLiteral("SMTP sink did not start: ")
              + QString::fromUtf8(seen + m_process->readAllStandardError());
    return false;
}

void SmtpSink::stop()
{
    if (!m_process)
        return;
    // The sink gets 10 s to exit on terminate; it is killed only after that, with a further 5 s to
    // reap it.
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

QList<QByteArray> SmtpSink::messages() const
{
    QList<QByteArray> out;
    const QDir dir(m_dir.path());
    // Only regular *.eml files are read, sorted by file name, and that sort is the order
    // messages() returns; a file that cannot be opened is left out rather than returned empty.
    for (const QString &name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            out << file.readAll();
    }
    return out;
}

bool SmtpSink::waitForMessages(int count, int timeoutMs) const
{
    // qWaitFor processes events between tries and re-reads the whole folder each time; it gives
    // false when timeoutMs passes before count mails are there.
    return QTest::qWaitFor([&] { return messages().size() >= count; }, timeoutMs);
}

namespace {

QList<QByteArray> headerLines(const QByteArray &message)
{
    // With no blank line, end is -1 and left(-1) takes the whole message, so a message without a
    // body is treated as all header.
    const qsizetype end = message.indexOf("\r\n\r\n");
    QList<QByteArray> lines;
    for (const QByteArray &line : message.left(end).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        // A line starting with a space or tab is folded onto the header before it, rejoined with
        // CRLF, so a folded header matches and counts once; such a line at the very top becomes a
        // line of its own.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !lines.isEmpty())
            lines.last() += "\r\n" + l;  // continuation
        else
            lines << l;
    }
    return lines;
}

}  // namespace

int SmtpSink::headerCount(const QByteArray &message, const QByteArray &name)
{
    int n = 0;
    for (const QByteArray &line : headerLines(message))
        if (line.toLower().startsWith(name.toLower() + ':'))
            ++n;
    return n;
}

QString SmtpSink::header(const QByteArray &message, const QByteArray &name)
{
    // Captures only the base64 part of UTF-8 "B" encoded words; words in other charsets or in "Q"
    // encoding are not matched.
    static const QRegularExpression word(QStringLiteral(R"(=\?UTF-8\?B\?([^?]*)\?=)"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray &line : headerLines(message)) {
        if (!line.toLower().startsWith(name.toLower() + ':'))
            continue;
        // The value after "name:", trimmed at both ends; a folded header keeps its inner CRLF and
        // indentation.
        const QString value = QString::fromLatin1(line.mid(name.size() + 1)).trimmed();
        // A value without "=?" is returned as Latin-1 text; otherwise only the decoded bytes of
        // the matched words are joined, so any text and spaces between or around the words are
        // dropped.
        if (!value.contains(QStringLiteral("=?")))
            return value;
        QByteArray decoded;
        auto it = word.globalMatch(value);
        while (it.hasNext())
            decoded += QByteArray::fromBase64(it.next().captured(1).toLatin1());
        return QString::fromUtf8(decoded);
    }
    return {};
}

QString SmtpSink::body(const QByteArray &message)
{
    const qsizetype split = message.indexOf("\r\n\r\n");
    // Everything after the first blank line is taken as base64; fromBase64 skips the line breaks
    // inside it because it is not asked to abort on bad characters.
    return QString::fromUtf8(QByteArray::fromBase64(message.mid(split + 4)));
}
