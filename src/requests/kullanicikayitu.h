#pragma once

#include "baglantiu.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class ServerConnection;

// "Şifre Değiştirme İsteği": the dealer's company and user data, prefilled from the server's
// record of this machine, sent to the distributor as a password-change request mail.
// Everything runs on the main thread; an error raised by a server call passes to the caller.
class Tkullanicikayit final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tkullanicikayit)

public:
    // Clones `_c` and copies `_b`; both are the window's own from then on.
    static std::unique_ptr<Tkullanicikayit> Ac(QWidget *AOwner, const ServerConnection &_c,
                                               const TSonucBilgisi &_b);
    ~Tkullanicikayit() override;

    std::unique_ptr<ServerConnection> con;
    TSonucBilgisi Bilgim;

    QLabel *lblid;
    QLabel *Label1;
    QLineEdit *firmaadi;
    QLineEdit *adres1;
    QLineEdit *adres2;
    QLineEdit *ilce;
    QLineEdit *sehir;
    QLineEdit *telefon;
    QLineEdit *fax;
    QLineEdit *vd;
    QLineEdit *vn;
    QLabel *Label8;
    QLineEdit *kullaniciadi;
    QLineEdit *sifre;
    QLineEdit *mail;
    QLineEdit *kargoambar;
    QLineEdit *yetkili;
    QPushButton *Button2;  // "Gönder"
    QPushButton *Button1;  // "Kapat"

    void Button2Click();
    void Button1Click();

private:
    Tkullanicikayit(QWidget *AOwner, const ServerConnection &_c, const TSonucBilgisi &_b);
    void buildLayout();
    void LoadAccountInfo();
    bool ValidateRequest();
    void SendPasswordChangeRequest();

    QString m_machine;
};
