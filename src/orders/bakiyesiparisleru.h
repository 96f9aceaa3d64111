#pragma once

#include "baglantiu.h"
#include "dataset.h"

#include <QDialog>

#include <memory>
#include <optional>

class DataGrid;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class ServerConnection;

// "Bakiye Siparişler": the open back-order lines of an account with their totals, the order
// data of the focused line, and deleting a balance, changing its quantity or (user type 2)
// its price. Used embedded in the main window's "Bakiyeler" tab and as a modal window.
// Every change is a call on `bagim` followed by a reload; errors of a load or a call pass
// out of BakiyeAlalim and are reported by the menu handlers through the default report.
class Tbakiyesiparisler final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tbakiyesiparisler)

public:
    // Where the window is shown; the columns offered differ.
    enum class Placement { Tab, Menu };

    explicit Tbakiyesiparisler(QWidget *AOwner = nullptr);
    ~Tbakiyesiparisler() override;

    ServerConnection *bagim = nullptr;  // the main connection; not owned
    TSonucBilgisi *bilgi = nullptr;     // the session record; not owned
    std::unique_ptr<TSiparisDipAyrinti> asagi;

    Dataset bakiyesepet;

    DataGrid *cxGrid2;
    QMenu *PopupMenu1;
    QAction *B1;
    QAction *B2;
    QAction *F1;
    QLabel *_sipdurun;
    QLabel *_teslimcinsi;
    QLabel *_kargocinsi;
    QLabel *_kargo;
    QLabel *_veren;
    QPlainTextEdit *_sizin;
    QPlainTextEdit *_bizim;
    QLabel *aratoplaml;
    QLabel *indiriml;
    QLabel *nettutarl;
    QLabel *vergil;
    QLabel *geneltoplaml;
    QPushButton *Button1;
    QPushButton *Button2;

    // The columns and the price item by the user type, before the first load.
    void ApplyUserType(int musteriTipi, Placement placement);
    void BakiyeAlalim();
    void Goster();
    void ComputeTotals();
    void FillOrderFooter();
    void LoadOrderFooter(int idno);
    void cxGridDBTableView1FocusedRecordChanged(int record);
    void B1Click();
    void B2Click();
    void F1Click();
    void Button2Click();
    void cxGrid2Resize();

    // The changes; each examines the server's answer, reports a refusal and reloads.
    void DeleteBalance(int stokno, int sepetsirano, int siparissirano, double adet,
                       double bakiye, const QString &barkod);
    bool ChangeBalance(int stokno, int sepetsirano, int siparissirano, double yeni,
                       const QString &barkod);
    bool ChangeBalancePrice(int sepetsirano, int siparissirano, double adet,
                            const QString &barkod, double fiyat, double ind);

    // Server calls made for the footer since the window was created.
    int footerLoads() const { return m_footerLoads; }

signals:
    // A balance was deleted or changed on the server.
    void balancesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the changes read from the focused line.
    struct BalanceLine
    {
        int row = -1;
        int stokno = 0, sirano = 0, stokhar = 0;
        double miktar = 0, kalan = 0;
        QString barkod;
    };
    std::optional<BalanceLine> focusedLine() const;
    void buildLayout();
    void declareColumns();
    QWidget *buildLegend();
    // Runs a change on the plain-opened `bagim`; reports a result other than 1 or a refusal
    // of the server, and reloads in every case the server answered.
    template <typename Call> bool runChange(const QString &failure, Call &&call);
    int focusedRow() const;

    int m_footerLoads = 0;
};
