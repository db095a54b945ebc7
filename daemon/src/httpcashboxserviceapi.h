#ifndef HTTPCASHBOXSERVICEAPI_H
#define HTTPCASHBOXSERVICEAPI_H

#include "cashboxserviceapi.h"

// The service API of one HTTP request, owned by its worker. The loaded-data hooks do nothing.
// The storage exchange operation (0x200F) is the exchange workers' own: it passes the
// register thread without a cashier, so it is refused here, before the queue.
class HttpCashboxServiceApi : public CashboxServiceApi
{
    Q_OBJECT
public:
    explicit HttpCashboxServiceApi(QObject *parent = nullptr);
    ~HttpCashboxServiceApi() override;

    void cashboxStatusLoaded(const CashboxStatus &status) override;
    void receiptDataLoaded(const QVariantMap &data) override;

    CoreApiResult exec(CoreTransaction transaction) override;
};

#endif // HTTPCASHBOXSERVICEAPI_H
