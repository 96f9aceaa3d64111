#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class BusyIndicator;
class QLabel;
class QPushButton;
class ServerConnection;
class TSonucBilgisi;
class ZoomPicture;

// The opening screens: one picture at a time, paged with the buttons or the arrow keys, each
// fetched when it is shown. A click on a picture with a link closes with Accepted; the opener
// then follows `arama`. Any other key, or "Kapat", closes with Rejected.
class Tacilisreklam final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tacilisreklam)

public:
    explicit Tacilisreklam(QWidget *parent = nullptr);
    ~Tacilisreklam() override;

    // Takes a clone of the connection and a copy of the session record, then loads screen 1.
    void Ac(QWidget *AOwner, ServerConnection &_c, const TSonucBilgisi &_b);
    // Loads and shows screen i (1-based) in the background. Loads never share the window's
    // connection: asked for while one runs, the position is loaded once that one is over.
    void REsimGoster(int i);
    void Button1Click();
    void Button1xxxClick();
    void Button2Click();
    void cxImage1Click();
    bool isLoading() const { return m_loading; }

    int adet = 0;
    std::shared_ptr<ServerConnection> con;
    std::shared_ptr<TSonucBilgisi> Bilgim;
    int sirasi = 1;
    QString arama;

    QLabel *Label1;
    ZoomPicture *cxImage1;
    QPushButton *Button1;
    QPushButton *Button2;
    BusyIndicator *gifstokara;
    QLabel *Label2;
    QPushButton *Button1xxx;

signals:
    // A load has ended, whether its screen could be shown or not.
    void screenLoaded(int position, bool shown);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showPosition();

    bool m_loading = false;
};
