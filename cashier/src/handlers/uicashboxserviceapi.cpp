#include "handlers/uicashboxserviceapi.h"

#include "wrappers/cashboxstatuswrapper.h"

UiCashboxServiceApi::UiCashboxServiceApi(QObject *parent)
    : CashboxServiceApi(parent)
{}

UiCashboxServiceApi::~UiCashboxServiceApi() = default;

namespace {

// Whether the last status request of this thread failed: the base hands its empty status on
// right after the request, on the same thread.
thread_local bool lastStatusFailed = false;

} // namespace

CoreApiResult UiCashboxServiceApi::exec(CoreTransaction transaction)
{
    const bool status = transaction.operation() == CoreApiConst::OpGetStatus;
    CoreApiResult result = CashboxServiceApi::exec(transaction);
    if (status)
        lastStatusFailed = !result.isOk();
    return result;
}

void UiCashboxServiceApi::cashboxStatusLoaded(const CashboxStatus &status)
{
    if (lastStatusFailed)
        return;
    CashboxStatusWrapper::setStatus(status);
}

void UiCashboxServiceApi::receiptDataLoaded(const QVariantMap &data) {}
