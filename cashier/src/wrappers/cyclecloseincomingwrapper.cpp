/*
 * Holds the request behind a shift close and lets a form switch its two bank-settlement choices;
 * every accessor reaches the request through closeRequest().
 */
#include "wrappers/cyclecloseincomingwrapper.h"

#include "docs/cycleclosedoc.h"

CycleCloseIncomingWrapper::CycleCloseIncomingWrapper(QObject *parent)
    : BaseWorkIncomingWrapper(new CycleCloseIncoming(), parent)
{
    // Both choices are set explicitly, so the dialog starts from false whatever defaults
    // CycleCloseIncoming has.
    if (CycleCloseIncoming *request = closeRequest()) {
        request->setDoBankSettlement(false);
        request->setBankSettlementErrorIsCycleClosingError(false);
    }
}

CycleCloseIncomingWrapper::~CycleCloseIncomingWrapper() = default;

// Gives null when the base holds no request or one of another type; the getters then answer false
// and the setters do nothing.
CycleCloseIncoming *CycleCloseIncomingWrapper::closeRequest() const
{
    return dynamic_cast<CycleCloseIncoming *>(request());
}

bool CycleCloseIncomingWrapper::doBankSettlement() const
{
    const CycleCloseIncoming *request = closeRequest();
    return request && request->doBankSettlement();
}

void CycleCloseIncomingWrapper::setDoBankSettlement(bool value)
{
    CycleCloseIncoming *request = closeRequest();
    // An equal value returns before the signal, so a two-way binding settles.
    if (!request || request->doBankSettlement() == value)
        return;
    request->setDoBankSettlement(value);
    emit doBankSettlementChanged();
}

bool CycleCloseIncomingWrapper::bankSettlementErrorIsCycleClosingError() const
{
    const CycleCloseIncoming *request = closeRequest();
    return request && request->bankSettlementErrorIsCycleClosingError();
}

void CycleCloseIncomingWrapper::setBankSettlementErrorIsCycleClosingError(bool value)
{
    CycleCloseIncoming *request = closeRequest();
    if (!request || request->bankSettlementErrorIsCycleClosingError() == value)
        return;
    request->setBankSettlementErrorIsCycleClosingError(value);
    emit bankSettlementErrorIsCycleClosingErrorChanged();
}
