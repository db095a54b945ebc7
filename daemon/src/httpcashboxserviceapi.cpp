#include "httpcashboxserviceapi.h"

#include "workers/httpconnectionguard.h"

HttpCashboxServiceApi::HttpCashboxServiceApi(QObject *parent)
    : CashboxServiceApi(parent)
{}

HttpCashboxServiceApi::~HttpCashboxServiceApi() = default;

void HttpCashboxServiceApi::cashboxStatusLoaded(const CashboxStatus &status)
{
    Q_UNUSED(status);
}

void HttpCashboxServiceApi::receiptDataLoaded(const QVariantMap &data)
{
    Q_UNUSED(data);
}

CoreApiResult HttpCashboxServiceApi::exec(CoreTransaction transaction)
{
    if (transaction.operation() != CoreApiConst::OpOfdExchange)
        return CashboxServiceApi::exec(transaction);
    CoreApiResult refused(CoreApiConst::ErrAccessDenied);
    refused.setUid(transaction.uid());
    logResult(transaction.uid(), refused);
    return refused;
}

void HttpCashboxServiceApi::followConnection(GuardedHttpSocket *connection)
{
    if (!connection)
        return;
    if (connection->isGone()) {
        abandon();
        return;
    }
    connect(connection, &GuardedHttpSocket::clientGone, this, &HttpCashboxServiceApi::abandon);
}
