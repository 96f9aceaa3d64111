/*
 * Sends composed mails over SMTP through libcurl and runs a background thread that empties the
 * storage's outbox. start launches run, which calls deliverDue about once a second. deliverDue
 * passes each due mail to SmtpSend and then marks it delivered, or failed with a later retry time
 * from retryDelay. stop sets m_stop under m_mutex, wakes the thread and joins it, and the
 * destructor calls stop. The worker reads m_stop only while it holds m_mutex.
 */
#include "smtpdelivery.h"

#include "storage.h"

#include <QDateTime>
#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace {

// A cursor that curl pulls the message through; data points to the caller's buffer, which must
// stay alive until curl_easy_perform returns.
struct Upload
{
    const QByteArray *data;
    qsizetype pos = 0;
};

// Example: a 10000-byte message read through a 4096-byte buffer gives 4096, 4096, 1808 and then 0,
// and the 0 ends the upload.
size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    const size_t room = size * count;
    const size_t left = size_t(u->data->size() - u->pos);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, u->data->constData() + u->pos, n);
    u->pos += qsizetype(n);
    return n;
}

void initCurlOnce()
{
    // Both the constructor and SmtpSend call this, so libcurl is set up before its first use no
    // matter which runs first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

double nowSeconds()
{
    // Seconds with a millisecond fraction, the unit the outbox times are stored in.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

SmtpSettings SmtpSettings::fromStorage(Storage &storage)
{
    SmtpSettings s;
    s.host = storage.setting(QStringLiteral("smtp_host")).trimmed();
    // An unset port defaults to 25; a non-numeric value becomes 0 through toInt.
    s.port = storage.setting(QStringLiteral("smtp_port"), QStringLiteral("25")).toInt();
    s.user = storage.setting(QStringLiteral("smtp_user"));
    s.password = storage.setting(QStringLiteral("smtp_password"));
    s.startTls = storage.setting(QStringLiteral("smtp_starttls")) == QLatin1String("1");
    const int retry = storage.setting(QStringLiteral("smtp_retry")).toInt();
    // A zero, negative or non-numeric value keeps the default from the struct.
    if (retry > 0)
        s.retrySeconds = retry;
    return s;
}

QString SmtpSend(const SmtpSettings &settings, const QString &from, const QString &to,
                 const QByteArray &message)
{
    initCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl)
        return QStringLiteral("libcurl could not start");
    // libcurl sends the URL path as the name in its greeting to the server.
    const QByteArray url = "smtp://" + settings.host.toUtf8() + ':'
                           + QByteArray::number(settings.port) + "/telvin";
    const QByteArray sender = '<' + from.toUtf8() + '>';
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    curl_slist *recipients = curl_slist_append(nullptr, ('<' + to.toUtf8() + '>').constData());
    Upload upload{&message};
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // No signals are used because this runs on a worker thread; the connection may take 10 seconds
    // and the whole transfer 120.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (settings.startTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK)
        return {};
    // The detailed text is preferred; an empty result means success, and callers test for it with
    // isEmpty.
    return QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
}

MailDelivery::MailDelivery(Storage &storage, SmtpSettings settings)
    : m_storage(storage), m_settings(std::move(settings))
{
    initCurlOnce();
}

MailDelivery::~MailDelivery()
{
    stop();
}

void MailDelivery::start()
{
    // Does nothing when no server is set up or when the thread is already running.
    if (!m_settings.configured() || m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void MailDelivery::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

int MailDelivery::retryDelay(int attempts) const
{
    qint64 delay = m_settings.retrySeconds;
    // Doubles per extra attempt until the cap, so large attempt counts cannot overflow; with 60
    // and 3600, attempts 1, 2 and 3 give 60, 120 and 240, and attempt 7 gives 3840, which is cut
    // to 3600.
    for (int i = 1; i < attempts && delay < m_settings.maxRetrySeconds; ++i)
        delay *= 2;
    return int(std::min<qint64>(delay, m_settings.maxRetrySeconds));
}

int MailDelivery::deliverDue(double now)
{
    int taken = 0;
    for (const MailRecord &m : m_storage.dueMails(now)) {
        const QString failure = SmtpSend(m_settings, m.sender, m.recipient, m.message);
        if (failure.isEmpty()) {
            // The delivery time is read fresh because a send can take up to the 120-second
            // timeout.
            m_storage.markMailDelivered(m.id, nowSeconds());
            if (!m.emlPath.isEmpty())
                QFile::remove(m.emlPath);
            ++taken;
        } else {
            const int attempts = m.attempts + 1;
            m_storage.markMailFailed(m.id, attempts, now + retryDelay(attempts), failure);
        }
        // Checked after each mail, so stop waits for at most one send in progress.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            break;
    }
    return taken;
}

void MailDelivery::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        try {
            deliverDue(nowSeconds());
        } catch (const std::exception &) {
            // A busy or failing database is tried again on the next round.
        }
        lock.lock();
        // The predicate catches a stop that was set before the wait began and ignores spurious
        // wakeups.
        m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; });
    }
}
