#pragma once

#include <QObject>

class TForm1;

// The "Bakiyeler" tab: a back-order window embedded in the tab while it is shown, created
// and loaded at every showing and freed when the tab is left.
class BalancesTab final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BalancesTab)

public:
    explicit BalancesTab(TForm1 &form);

    void sTabbakiyelerShow();
    void sTabbakiyelerHide();

private:
    TForm1 &m_form;
    bool m_shown = false;
};
