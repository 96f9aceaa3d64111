#pragma once

#include "itemlisttab.h"

// The "Yeni Stoklar" tab: the items the distributor marks as new.
class NewItemsTab final : public ItemListTab
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewItemsTab)

public:
    explicit NewItemsTab(TForm1 &form);

    void syenilerShow() { Show(); }
    bool LoadNewItems() { return Load(); }
    void cxGridDBTableView5DblClick();

protected:
    DataPacket fetch(TServerMethods1Client &proxy) override;

private:
    void declareColumns();
};
