#pragma once

#include <QDialog>

class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QWidget;
class ServerConnection;

// Downloads the package of the version the server asks for with its signature, checks the
// signature against the built-in key, hands the package to the system's installer, starts
// the new version and ends the program. Opened by the login when the server names another
// version. Anything that fails ends the program with a message and nothing installed.
class Tdosyaindir final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tdosyaindir)

public:
    // `_y` is the version the server named.
    Tdosyaindir(QWidget *AOwner, int _y);
    ~Tdosyaindir() override;

    ServerConnection *bag = nullptr;  // the login's connection; not used here

    void FormActivate();
    void NetHTTPClient1ReceiveData(qint64 AContentLength, qint64 AReadCount);
    void NetHTTPClient1RequestError(const QString &AError);

    QString url() const { return m_url; }
    // Where a checked package is kept for the installer (and for the user, should it fail).
    static QString localPackagePath();

protected:
    bool event(QEvent *e) override;

private:
    struct Download
    {
        QByteArray body;
        QString error;           // transport or HTTP failure
        QString foreignRedirect; // a redirect away from the download host
    };
    Download Fetch(const QString &url, qint64 limit, bool showProgress);
    void StartDownload();
    void RunSetup(const QString &path);
    void Refuse(const QString &text);

    QLabel *sLabel1;
    QWidget *Panel1;
    QLabel *bilgi;
    QProgressBar *ProgressBar1;
    QNetworkAccessManager *m_http;
    QString m_url;
    bool basladi = false;
};
