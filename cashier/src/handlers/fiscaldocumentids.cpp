#include "handlers/fiscaldocumentids.h"

#include "data/coreapiconst.h"

#include <QHash>
#include <QUuid>

namespace {

struct Followed
{
    QString id;
    QVariantMap params;
};

QHash<int, Followed> &followed()
{
    static QHash<int, Followed> documents;
    return documents;
}

} // namespace

FiscalDocumentIds::Plan FiscalDocumentIds::plan(int operation, const QVariantMap &params)
{
    Plan plan;
    const auto it = followed().constFind(operation);
    if (it != followed().constEnd()) {
        if (it->params == params) {
            plan.externalId = it->id;
            return plan;
        }
        plan.lookUpFirst = true;
        plan.firstId = it->id;
        plan.firstParams = it->params;
        return plan;
    }
    plan.externalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    followed().insert(operation, Followed{plan.externalId, params});
    return plan;
}

void FiscalDocumentIds::answered(const CoreTransaction &transaction, const CoreApiResult &result)
{
    const auto it = followed().find(int(transaction.operation()));
    if (it == followed().end() || it->id != transaction.externalId())
        return;
    if (result.isOk() || !leavesOutcomeOpen(result))
        followed().erase(it);
}

void FiscalDocumentIds::forget(int operation)
{
    followed().remove(operation);
}

bool FiscalDocumentIds::leavesOutcomeOpen(const CoreApiResult &result)
{
    switch (qint32(result.result())) {
    case CoreApiConst::ErrServiceAccess:
    case CoreApiConst::ErrCashboxNotReady:
    case CoreApiConst::ErrAccessDenied:
    case CoreApiConst::ErrCoreServiceUnavailable:
    case CoreApiConst::ErrFsExchange:
    case CoreApiConst::ErrInternalStorage:
    case CoreApiConst::ErrHasNotPrintedDocument:
    case CoreApiConst::ErrNoLink:
        return true;
    default:
        return false;
    }
}
