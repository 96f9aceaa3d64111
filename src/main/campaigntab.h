#pragma once

#include "itemlisttab.h"

// The "Kampanyalı Stoklar" tab: the items on campaign, with their price before it.
class CampaignTab final : public ItemListTab
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CampaignTab)

public:
    explicit CampaignTab(TForm1 &form);

    void skampanyaliShow() { Show(); }
    bool LoadCampaignItems() { return Load(); }
    void cxGridDBTableViewkampanyaliDblClick();

protected:
    DataPacket fetch(TServerMethods1Client &proxy) override;

private:
    void declareColumns();
};
