#pragma once

#include "baglantiu.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ServerConnection;

// The lines of a memo as one comma-separated text: a line holding a blank, a control
// character, a comma or a quote is quoted with inner quotes doubled; a single empty line
// gives "".
QString MemoCommaText(const QStringList &lines);
// The lines a memo shows; a final line break does not start a line of its own.
QStringList MemoLines(const QString &text);

// "Mail Gönder": a free-text mail to the distributor, sent in the background with the
// company data of this machine's record. The window cannot be closed while a send runs.
class Tmailform final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tmailform)

public:
    static std::unique_ptr<Tmailform> Ac(QWidget *AOwner, const ServerConnection &_c,
                                         const TSonucBilgisi &_b);
    ~Tmailform() override;

    std::unique_ptr<ServerConnection> con;
    TSonucBilgisi Bilgim;

    QLineEdit *baslik;     // subject
    QPlainTextEdit *konu;  // mail text
    QPushButton *Button2;  // "Gönder"
    QPushButton *Button1;  // "Kapat"

    void Button2Click();
    void Button1Click();
    bool sending() const { return m_sending; }

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Tmailform(QWidget *AOwner, const ServerConnection &_c, const TSonucBilgisi &_b);
    void buildLayout();
    bool ValidateMail();
    // Runs on a worker; returns whether the mail failed.
    bool SendMail(const QString &subject, const QString &text);

    QString m_machine;
    bool m_sending = false;
};
