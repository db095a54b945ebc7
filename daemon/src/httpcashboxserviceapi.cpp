/*
 * Passes the operations of an HTTP request on to the base class, except the storage exchange,
 * which gets an access error.
 */
#include "httpcashboxserviceapi.h"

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
    // The refusal takes the transaction's uid, so the caller and the log can match it.
    refused.setUid(transaction.uid());
    logResult(transaction.uid(), refused);
    return refused;
}
