#ifndef UICASHBOXSERVICEAPI_H
#define UICASHBOXSERVICEAPI_H

#include "client/cashboxserviceapi.h"

// The program's service API: every status it loads becomes the shared register status. A status
// request that failed brings no status: the shared one stays as it was, and no window is told
// of a change.
class UiCashboxServiceApi : public CashboxServiceApi
{
    Q_OBJECT
public:
    explicit UiCashboxServiceApi(QObject *parent);
    ~UiCashboxServiceApi() override;

    CoreApiResult exec(CoreTransaction transaction) override;
    // On the thread that loaded the status, a pool thread.
    void cashboxStatusLoaded(const CashboxStatus &status) override;
    void receiptDataLoaded(const QVariantMap &data) override;
};

#endif // UICASHBOXSERVICEAPI_H
