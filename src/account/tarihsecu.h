#pragma once

#include <QDialog>

class DatePicker;
class QLabel;
class QPushButton;

// "Tarih Seç": one date, or a range when the second picker is left visible. The caller hides
// Label2 and DateTimePicker2 to ask for one date, shows it modally and reads the pickers'
// dates only when the result is OK.
class Ttarihsec final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Ttarihsec)

public:
    explicit Ttarihsec(QWidget *AOwner);

    void FormCreate();
    void Button1Click();

    // The pickers' days (date part only).
    QDate date1() const;
    QDate date2() const;

    QLabel *Label1;
    DatePicker *DateTimePicker1;
    QLabel *Label2;
    DatePicker *DateTimePicker2;
    QPushButton *Button1;
};
