/*
 * Puts a fresh back-order window inside the balances tab each time that tab becomes current, and
 * schedules the window for deletion when another tab becomes current. The constructor watches the
 * page control. The show path first removes any earlier window, then wires the new one to the
 * form's connection and session data and loads it. The form's benimbakiyesiparisler pointer tells
 * the hide path which window to free.
 */
#include "balancestab.h"

#include "bakiyesiparisleru.h"
#include "dialogs.h"
#include "tabcontrol.h"
#include "unit1.h"

#include <QPushButton>
#include <QVBoxLayout>

BalancesTab::BalancesTab(TForm1 &form) : QObject(&form), m_form(form)
{
    auto *layout = new QVBoxLayout(m_form.sTabbakiyeler);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_form.sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        const bool shown = m_form.sPageControl1->widget(index) == m_form.sTabbakiyeler;
        // m_shown filters out tab changes that neither enter nor leave this tab, so moving between
        // two other tabs neither rebuilds nor frees the window.
        if (shown == m_shown)
            return;
        m_shown = shown;
        if (shown)
            sTabbakiyelerShow();
        else
            sTabbakiyelerHide();
    });
}

void BalancesTab::sTabbakiyelerShow()
{
    // Clearing first means showing the tab twice never leaves two windows in the sheet.
    sTabbakiyelerHide();
    QWidget *sheet = m_form.sTabbakiyeler;
    auto *window = new Tbakiyesiparisler(sheet);
    m_form.benimbakiyesiparisler = window;
    window->bagim = &m_form.bagc;
    window->bilgi = &m_form.sbilgi;
    window->ApplyUserType(m_form.sbilgi.MusteriTipi(), Tbakiyesiparisler::Placement::Tab);
    window->setWindowFlags(Qt::Widget);
    window->Button1->hide();
    // Each change the window signals refreshes the form's counts.
    connect(window, &Tbakiyesiparisler::balancesChanged, &m_form, &TForm1::RefreshCounts);
    sheet->layout()->addWidget(window);
    window->setGeometry(0, 0, sheet->width(), sheet->height());
    // A failed load is reported; the tab then stays empty until it is shown again.
    RunReportingErrors([window] {
        window->BakiyeAlalim();
        window->show();
    });
}

void BalancesTab::sTabbakiyelerHide()
{
    if (Tbakiyesiparisler *window = m_form.benimbakiyesiparisler) {
        m_form.benimbakiyesiparisler = nullptr;
        window->hide();
        window->deleteLater();
    }
}
