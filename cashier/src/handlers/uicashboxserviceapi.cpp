#include "handlers/uicashboxserviceapi.h"

#include "wrappers/cashboxstatuswrapper.h"

UiCashboxServiceApi::UiCashboxServiceApi(QObject *parent)
    : CashboxServiceApi(parent)
{}

UiCashboxServiceApi::~UiCashboxServiceApi() = default;

void UiCashboxServiceApi::cashboxStatusLoaded(const CashboxStatus &status)
{
    CashboxStatusWrapper::setStatus(status);
}

void UiCashboxServiceApi::receiptDataLoaded(const QVariantMap &data) {}
