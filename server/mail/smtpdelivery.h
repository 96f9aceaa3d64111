#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class Storage;

// Where the outbox's mails go. Without a host the outbox is only kept.
struct SmtpSettings
{
    QString host;
    int port = 25;
    QString user, password;
    bool startTls = false;     // require STARTTLS
    int retrySeconds = 60;     // pause after the first failed attempt; doubles each time
    int maxRetrySeconds = 3600;

    bool configured() const { return !host.isEmpty(); }
    // From the server's settings (smtp_host, smtp_port, smtp_user, smtp_password,
    // smtp_starttls, smtp_retry).
    static SmtpSettings fromStorage(Storage &storage);
};

// Hands one message to the relay; empty when it was accepted, else the failure's text.
QString SmtpSend(const SmtpSettings &settings, const QString &from, const QString &to,
                 const QByteArray &message);

// Delivers the outbox to the relay on a thread of its own. A mail leaves the outbox (its
// .eml file is removed and it is marked delivered) only after the relay took it; a failed
// attempt is written down with the time of the next one, so retries go on after a restart.
class MailDelivery
{
public:
    MailDelivery(Storage &storage, SmtpSettings settings);
    ~MailDelivery();
    MailDelivery(const MailDelivery &) = delete;
    MailDelivery &operator=(const MailDelivery &) = delete;

    void start();
    void stop();
    // One round over the mails due at `now` (epoch seconds); returns how many were taken.
    int deliverDue(double now);
    // The pause before attempt `attempts + 1` after `attempts` failures.
    int retryDelay(int attempts) const;

private:
    void run();

    Storage &m_storage;
    SmtpSettings m_settings;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
