#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

// A real SMTP relay on a loopback port for a test (Python's aiosmtpd); every mail it takes
// is kept as a file. The port is chosen at construction and stays across stop and start,
// so a server can be pointed at a relay that is not up yet.
class SmtpSink
{
public:
    SmtpSink();
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // The mails taken so far, oldest first; each begins with X-Envelope-From/-To lines.
    QList<QByteArray> messages() const;
    // Waits until at least `count` mails arrived.
    bool waitForMessages(int count, int timeoutMs = 30000) const;

    // Header value of a message (encoded words decoded), empty when missing.
    static QString header(const QByteArray &message, const QByteArray &name);
    static int headerCount(const QByteArray &message, const QByteArray &name);
    // The base64 text body, decoded as UTF-8.
    static QString body(const QByteArray &message);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};
