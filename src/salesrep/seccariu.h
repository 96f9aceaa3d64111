#pragma once

#include "customerchoice.h"
#include "dataset.h"

#include <QDialog>

class DataGrid;
class QAction;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class ServerConnection;
class TSonucBilgisi;

// "Cari Seçimi": the accounts a sales representative serves, found by text or by the state of
// their baskets and orders, with the focused account's details. A selection writes the
// account into the session record it is given; "Vazgeç" ends the program. Every call runs on
// `bag` on the UI thread; errors pass out to the caller's error report, and a failed load
// leaves the previous list in place, marked as not current.
class Tseccari final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tseccari)

public:
    explicit Tseccari(QWidget *AOwner = nullptr);
    ~Tseccari() override;

    ServerConnection *bag = nullptr;     // the main connection; not owned
    TSonucBilgisi *bilgim = nullptr;     // the live session record; not owned

    Dataset CARILER;

    // Fills the counts, then shows the window modally over `owner`: the one way to open it.
    static CustomerChoice Choose(QWidget *owner, ServerConnection &connection,
                                 TSonucBilgisi &session);

    // Called by the opener before it shows the window.
    void SepetSayisiYaz();
    void TusSonuclari();

    void NEdit1KeyDown(QKeyEvent *key);
    void sBitBtn2Click();
    void sepettusClick();
    void alinditusClick();
    void onaylanditusClick();
    void goruldutusClick();
    void parcalihazirlandiClick();
    void hazirlanditusClick();
    void sevktusClick();
    void cxGrid1DBTableView1FocusedRecordChanged(int record);
    void Button1Click();
    void Button2Click();
    void B1Click();
    void C1Click();
    void CariAlSatTablosuSatcl1Click();
    void CariTopluAlacakVadeleri1Click();

    static QString NormalizeSearchText(const QString &text);
    // "rapor" + (report number + customer number) + ".pdf" in the documents folder.
    static QString ReportPath(int raporno, int carino);

    DataGrid *cxGrid1;
    QLineEdit *NEdit1;
    QPushButton *sBitBtn2;
    QPushButton *sepettus;
    QPushButton *alinditus;
    QPushButton *onaylanditus;
    QPushButton *goruldutus;
    QPushButton *parcalihazirlandi;
    QPushButton *hazirlanditus;
    QPushButton *sevktus;
    QLabel *durum;  // says when the list shown is not the answer to the last request
    QGroupBox *GroupBox1;
    QLabel *carikod;
    QLabel *cariadi;
    QLabel *yetkili;
    QLabel *ozelkod;
    QLabel *anagrup;
    QLabel *altgrup;
    QLabel *adres1;
    QLabel *adres2;
    QLabel *ilce;
    QLabel *vergi;
    QLabel *telefon1;
    QLabel *telefon2;
    QLabel *fax1;
    QLabel *fax2;
    QLabel *gsm;
    QLabel *email;
    QLabel *indirim;
    QLabel *vade;
    QLabel *bakiye;
    QPushButton *Button1;
    QPushButton *Button2;
    QMenu *PopupMenu1;
    QAction *C1;
    QAction *B1;
    QAction *CariAlSatTablosuSatcl1;
    QAction *CariTopluAlacakVadeleri1;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void declareColumns();
    void SearchCustomers(const QString &aranan);
    void ListCustomersByStatus(int n);
    void AfterLoad();
    void ShowStatus(int n);  // a status list and what follows it, errors reported
    void SearchFromEdit();
    void TakeFocusedCustomer();
    bool FetchReportPdf(int raporno, int carino, double tarih1, double tarih2,
                        const QString &saticiadi);
    int focusedRow();  // -1 without one; otherwise the dataset stands on it
    template <typename Call> void Load(Call &&call);
    TSonucBilgisi *sessionCopy() const;
    bool m_shown = false;
};
