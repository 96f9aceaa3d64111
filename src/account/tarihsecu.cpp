/*
 * A fixed-size dialog with two date pickers, both set to today, and a Seç button that accepts it.
 * The constructor lays out the widgets and calls FormCreate itself, so a caller that hides the
 * second picker still gets today as the default for the first. date1 and date2 read the pickers
 * back after the dialog returns.
 */
#include "tarihsecu.h"

#include "datepicker.h"
#include "dialogs.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

Ttarihsec::Ttarihsec(QWidget *AOwner) : QDialog(AOwner, kToolWindowFlags)
{
    setObjectName(QStringLiteral("tarihsec"));
    setWindowTitle(QStringLiteral("Tarih Seç"));
    QFont bold(QStringLiteral("Tahoma"));
    bold.setBold(true);
    setFont(bold);

    auto *grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Tarih 1:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    DateTimePicker1 = new DatePicker(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    Label2 = new QLabel(QStringLiteral("Tarih 2:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DateTimePicker2 = new DatePicker(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    Button1 = new QPushButton(QStringLiteral("Seç"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // As the default button it is pressed by Enter, so Enter in a picker also accepts the dialog.
    Button1->setDefault(true);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(DateTimePicker2, 1, 1);
    grid->addWidget(Button1, 2, 1, Qt::AlignRight);
    // Only the picker column grows, so the labels stay at their text width.
    grid->setColumnStretch(1, 1);
    setFixedSize(366, 160);
    connect(Button1, &QPushButton::clicked, this, &Ttarihsec::Button1Click);
    FormCreate();
}

void Ttarihsec::FormCreate()
{
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
}

void Ttarihsec::Button1Click()
{
    accept();  // any other way out is not OK, and the caller does nothing
}

QDate Ttarihsec::date1() const
{
    return DateTimePicker1->date();
}

QDate Ttarihsec::date2() const
{
    return DateTimePicker2->date();
}
