#include "handlers/basecorehandler.h"

#include "docs/basedoc.h"
#include "docs/receiptdoc.h"
#include "handlers/fiscaldocumentids.h"
#include "handlers/uicashboxserviceapi.h"
#include "utils/fixnumber.h"
#include "utils/logsafe.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QCoreApplication>

namespace {

const QString KEY_CYCLE_COUNTERS = QStringLiteral("cycleCounters");
const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");
const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_EXTERNAL_ID = QStringLiteral("externalId");
const QString KEY_CASH = QStringLiteral("cash");

constexpr int COUNTERS_CYCLE = 0;
constexpr int COUNTERS_FS = 1;

QString tr(const char *text)
{
    return QCoreApplication::translate("BaseCoreHandler", text);
}

// The cash operations leave no document in the archive: what became of one is learnt by its
// repeat.
bool isCashOperation(int operation)
{
    return operation == CoreApiConst::OpCashIn || operation == CoreApiConst::OpCashOut;
}

// What the cashier is told of a first document that was made: the document of the archive's
// copy, or the first request's sum for a cash operation.
QString madeText(int operation, const QVariantMap &document, const QVariantMap &firstParams)
{
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(document);
    const QString number = doc ? QString::number(doc->docNumber()) : QString();
    const auto *receipt = qobject_cast<const BaseReceiptDoc *>(doc.data());
    const QString amount = receipt ? receipt->amount().toString() : QString();
    const QString cash = FixNumber(firstParams.value(KEY_CASH).toMap()).toString();
    switch (operation) {
    case CoreApiConst::OpReceipt:
        return tr("Чек прошлой попытки пробит: ФД № %1 на сумму %2. Измененный чек будет "
                  "пробит отдельным документом.")
            .arg(number, amount);
    case CoreApiConst::OpCorrection:
        return tr("Чек коррекции прошлой попытки пробит: ФД № %1 на сумму %2. Измененный чек "
                  "коррекции будет пробит отдельным документом.")
            .arg(number, amount);
    case CoreApiConst::OpOpenCycle:
        return tr("Смена открыта прошлой попыткой: ФД № %1.").arg(number);
    case CoreApiConst::OpCloseCycle:
        return tr("Смена закрыта прошлой попыткой: ФД № %1.").arg(number);
    case CoreApiConst::OpCashIn:
        return tr("Внесение прошлой попытки выполнено: %1. Новое внесение будет выполнено "
                  "отдельно.")
            .arg(cash);
    default:
        return tr("Выплата прошлой попытки выполнена: %1. Новая выплата будет выполнена "
                  "отдельно.")
            .arg(cash);
    }
}

} // namespace

BaseCoreHandler::BaseCoreHandler(QObject *parent)
    : QObject(parent),
      service_(new UiCashboxServiceApi(this)),
      session_(new SessionWrapper(this))
{}

BaseCoreHandler::~BaseCoreHandler()
{
    // A request not yet started is skipped; one running is waited for. Its watcher goes without
    // a signal, so no result reaches a handler half destroyed.
    tasks_.dropAll(this);
}

SessionWrapper *BaseCoreHandler::session() const
{
    return session_;
}

UiCashboxServiceApi *BaseCoreHandler::service() const
{
    return service_;
}

const char *BaseCoreHandler::boolText(bool value)
{
    return value ? "true" : "false";
}

QVariant BaseCoreHandler::maskedForLog(const QVariantMap &map)
{
    return logMaskedInput(QVariant(map));
}

void BaseCoreHandler::logTransaction(const CoreTransaction &transaction)
{
    RequestTasks::logTransaction(transaction);
}

void BaseCoreHandler::logResult(const CoreApiResult &result)
{
    RequestTasks::logResult(result);
}

void BaseCoreHandler::startTask(const Task &task)
{
    emit showBusy(true);
    tasks_.start(task, this, &BaseCoreHandler::taskFinished);
}

void BaseCoreHandler::taskFinished()
{
    qWarning() << sender() << static_cast<QFutureWatcher<TaskResult> *>(sender());
    const TaskResult pair = tasks_.finish(sender());
    if (isLookUp(pair.first)) {
        firstLearnt(pair);
        return;
    }
    FiscalDocumentIds::answered(pair.first, pair.second);
    processResult(pair.first, pair.second);
}

void BaseCoreHandler::sendDocument(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                                   const std::function<void(CoreTransaction &)> &options)
{
    const FiscalDocumentIds::Plan plan = FiscalDocumentIds::plan(operation, params);
    if (plan.lookUpFirst) {
        waiting_ = WaitingDocument{operation, params, options, plan.firstId};
        lookUpFirst(operation, plan.firstId, plan.firstParams);
        return;
    }
    const QString id = plan.externalId;
    startTask([this, operation, params, options, id]() {
        return sessionRequest(operation, params, [&options, &id](CoreTransaction &transaction) {
            if (options)
                options(transaction);
            transaction.setExternalId(id);
        });
    });
}

void BaseCoreHandler::lookUpFirst(CoreApiConst::RemoteCommand operation, const QString &firstId,
                                  const QVariantMap &firstParams)
{
    if (isCashOperation(operation)) {
        startTask([this, operation, firstId, firstParams]() {
            return sessionRequest(operation, firstParams, [&firstId](CoreTransaction &transaction) {
                transaction.setPrintResult(true);
                transaction.setExternalId(firstId);
            });
        });
        return;
    }
    startTask([this, firstId]() {
        return sessionRequest(
            CoreApiConst::OpCopyDocument, QVariantMap{{KEY_EXTERNAL_ID, firstId}},
            [](CoreTransaction &transaction) { transaction.setPrintResult(false); });
    });
}

bool BaseCoreHandler::isLookUp(const CoreTransaction &transaction) const
{
    if (!waiting_)
        return false;
    if (isCashOperation(waiting_->operation))
        return transaction.operation() == waiting_->operation
               && transaction.externalId() == waiting_->firstId;
    return transaction.operation() == CoreApiConst::OpCopyDocument;
}

void BaseCoreHandler::firstLearnt(const TaskResult &pair)
{
    const WaitingDocument waiting = *waiting_;
    waiting_.reset();
    const CoreApiResult &result = pair.second;
    bool made = result.isOk();
    bool notMade = false;
    if (isCashOperation(waiting.operation)) {
        // The repeat is the first operation's own answer.
        notMade = !made && !FiscalDocumentIds::leavesOutcomeOpen(result);
    } else {
        notMade = result.result() == CoreApiConst::ErrFsNoData;
    }
    qWarning().noquote() << "EARLIER DOCUMENT" << waiting.firstId << "made" << boolText(made)
                         << "not made" << boolText(notMade);
    if (!made && !notMade) {
        // Still open: the first stays followed, and the changed one is not sent.
        emit error(tr("Не удалось узнать, чем закончилась прошлая попытка: %1. Новый документ "
                      "не отправлен.")
                       .arg(result.descr()));
        emit showBusy(false);
        return;
    }
    FiscalDocumentIds::forget(waiting.operation);
    if (made)
        emit earlierDocumentMade(madeText(waiting.operation, result.data(), pair.first.params()));
    sendDocument(waiting.operation, waiting.params, waiting.options);
}

void BaseCoreHandler::toastError(const QString &msg)
{
    emit error(msg);
}

BaseCoreHandler::TaskResult
BaseCoreHandler::sessionRequest(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                                const std::function<void(CoreTransaction &)> &options,
                                LogParts log) const
{
    CoreTransaction transaction;
    transaction.setCashierLogin(SessionWrapper::cashier().login());
    transaction.setCashierPassword(SessionWrapper::cashier().password());
    transaction.setOperation(operation);
    if (!params.isEmpty())
        transaction.setParams(params);
    if (options)
        options(transaction);
    transaction.genUid();
    if (log == LogParts::Both)
        logTransaction(transaction);
    const CoreApiResult result = service_->exec(transaction);
    if (log != LogParts::None)
        logResult(result);
    // A document made as the daemon stops leaves no status to load: the shift's state shown is
    // then the one its answer tells.
    if (!service_->loadCashboxStatus(false).isOk() && result.isOk())
        CashboxStatusWrapper::followDocument(result.data());
    return TaskResult(transaction, result);
}

void BaseCoreHandler::processResult(const CoreTransaction &transaction, const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    if (!result.isOk())
        emit error(result.descr());
    emit showBusy(false);
    if (transaction.operation() != CoreApiConst::OpGetCounters || !result.isOk())
        return;
    const QVariantMap data = result.data();
    if (data.contains(KEY_CYCLE_COUNTERS))
        emit cycleCountersLoaded(data.value(KEY_CYCLE_COUNTERS).toMap());
    else if (data.contains(KEY_FS_COUNTERS))
        emit fsCountersLoaded(data.value(KEY_FS_COUNTERS).toMap());
    else if (data.value(KEY_TYPE, 0).toInt() == COUNTERS_CYCLE)
        emit cycleCountersLoaded(data);
    else
        emit fsCountersLoaded(data);
}

void BaseCoreHandler::getCycleCounters()
{
    getCounters(COUNTERS_CYCLE);
}

void BaseCoreHandler::getFsCounters()
{
    getCounters(COUNTERS_FS);
}

void BaseCoreHandler::getCounters(int type)
{
    emit showBusy(true);
    startTask([this, type]() {
        return sessionRequest(CoreApiConst::OpGetCounters, QVariantMap{{KEY_TYPE, type}});
    });
}
