#include "handlers/basecorehandler.h"

#include "docs/basedoc.h"
#include "docs/receiptdoc.h"
#include "handlers/uicashboxserviceapi.h"
#include "utils/fixnumber.h"
#include "utils/logsafe.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QCoreApplication>
#include <QJsonObject>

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

bool isReceiptOperation(int operation)
{
    return operation == CoreApiConst::OpReceipt || operation == CoreApiConst::OpCorrection;
}

QString cashText(const QVariantMap &params)
{
    return FixNumber(params.value(KEY_CASH).toMap()).toString();
}

// The document of an answer: its number and, for a receipt or correction, its sum.
struct AnsweredDocument
{
    QSharedPointer<BaseDoc> doc;
    QString number;
    QString amount;
    const BaseReceiptDoc *receipt = nullptr;
};

AnsweredDocument answeredDocument(const QVariantMap &document)
{
    AnsweredDocument answered;
    answered.doc = BaseDoc::createDocFromMap(document);
    answered.number = answered.doc ? QString::number(answered.doc->docNumber()) : QString();
    answered.receipt = qobject_cast<const BaseReceiptDoc *>(answered.doc.data());
    answered.amount = answered.receipt ? answered.receipt->amount().toString() : QString();
    return answered;
}

// The answer is the document sent: it carries the id sent and, when one was given, its total.
bool isDocument(const QVariantMap &document, const QString &id, qint64 total)
{
    const AnsweredDocument answered = answeredDocument(document);
    if (!answered.doc || answered.doc->externalId() != id)
        return false;
    if (total == FiscalDocumentIds::NO_TOTAL)
        return true;
    return answered.receipt && answered.receipt->amount().value() == total;
}

// What the cashier is told of a first document that was made, before the changed one: the
// document of the archive's copy, or the first request's sum for a cash operation. A receipt or
// correction asks whether the changed one is to be made.
QString madeText(int operation, const QVariantMap &document, const QVariantMap &firstParams)
{
    const AnsweredDocument answered = answeredDocument(document);
    switch (operation) {
    case CoreApiConst::OpReceipt:
        return tr("Чек прошлой попытки пробит: ФД № %1 на сумму %2. Пробить измененный чек "
                  "отдельным документом?")
            .arg(answered.number, answered.amount);
    case CoreApiConst::OpCorrection:
        return tr("Чек коррекции прошлой попытки пробит: ФД № %1 на сумму %2. Пробить измененный "
                  "чек коррекции отдельным документом?")
            .arg(answered.number, answered.amount);
    case CoreApiConst::OpOpenCycle:
        return tr("Смена открыта прошлой попыткой: ФД № %1.").arg(answered.number);
    case CoreApiConst::OpCloseCycle:
        return tr("Смена закрыта прошлой попыткой: ФД № %1.").arg(answered.number);
    case CoreApiConst::OpCashIn:
        return tr("Внесение прошлой попытки выполнено: %1. Новое внесение будет выполнено "
                  "отдельно.")
            .arg(cashText(firstParams));
    default:
        return tr("Выплата прошлой попытки выполнена: %1. Новая выплата будет выполнена "
                  "отдельно.")
            .arg(cashText(firstParams));
    }
}

// What the cashier is told at the log-in of a document kept from an unknown outcome that was
// made: its kind, number and sum, or the cash operation and its sum.
QString keptMadeText(const FiscalDocumentIds::Kept &kept, const QVariantMap &document)
{
    if (kept.operation == CoreApiConst::OpCashIn)
        return tr("Операция, результат которой был неизвестен, выполнена: внесение %1.")
            .arg(cashText(kept.params));
    if (kept.operation == CoreApiConst::OpCashOut)
        return tr("Операция, результат которой был неизвестен, выполнена: выплата %1.")
            .arg(cashText(kept.params));
    const AnsweredDocument answered = answeredDocument(document);
    const QString kind = answered.doc ? answered.doc->typeName() : QString();
    if (answered.receipt)
        return tr("Документ, результат которого был неизвестен, пробит: %1, ФД № %2 на сумму "
                  "%3.")
            .arg(kind, answered.number, answered.amount);
    return tr("Документ, результат которого был неизвестен, пробит: %1, ФД № %2.")
        .arg(kind, answered.number);
}

// An answer that is another document than the one sent or asked about, on the screen that
// sent it or at the log-in.
QString mismatchText(const QVariantMap &document, bool onScreen = true)
{
    const AnsweredDocument answered = answeredDocument(document);
    if (!answered.doc)
        return onScreen ? tr("Ответ сервиса не соответствует чеку. Чек не принят как пробитый и "
                             "остается на экране.")
                        : tr("Ответ сервиса не соответствует документу, результат которого "
                             "неизвестен. Это будет выяснено перед следующим документом.");
    if (!onScreen)
        return tr("Ответ сервиса не соответствует документу, результат которого неизвестен (в "
                  "ответе ФД № %1 на сумму %2). Это будет выяснено перед следующим документом.")
            .arg(answered.number, answered.amount);
    return tr("Ответ сервиса не соответствует чеку (в ответе ФД № %1 на сумму %2). Чек не "
              "принят как пробитый и остается на экране.")
        .arg(answered.number, answered.amount);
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
    if (learning_ && isLookUpOf(*learning_, pair.first)) {
        keptLearnt(pair);
        return;
    }
    if (waiting_ && isLookUpOf(waiting_->first, pair.first)) {
        firstLearnt(pair);
        return;
    }
    if (refusedAnswer(pair.first, pair.second))
        return;
    FiscalDocumentIds::answered(pair.first, pair.second);
    processResult(pair.first, pair.second);
}

bool BaseCoreHandler::refusedAnswer(const CoreTransaction &transaction, const CoreApiResult &result)
{
    const int operation = int(transaction.operation());
    if (!result.isOk() || !isReceiptOperation(operation) || transaction.externalId().isEmpty())
        return false;
    FiscalDocumentIds::Kept kept;
    const qint64 total = FiscalDocumentIds::find(transaction.externalId(), kept)
                             ? kept.total
                             : FiscalDocumentIds::NO_TOTAL;
    if (isDocument(result.data(), transaction.externalId(), total))
        return false;
    qWarning().noquote() << "ANSWER OF ANOTHER DOCUMENT" << transaction.externalId();
    FiscalDocumentIds::refuse(operation);
    emit error(mismatchText(result.data()));
    emit showBusy(false);
    return true;
}

void BaseCoreHandler::sendDocument(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                                   const std::function<void(CoreTransaction &)> &options,
                                   qint64 total)
{
    const FiscalDocumentIds::Plan plan = FiscalDocumentIds::plan(operation, params, total);
    if (plan.lookUpFirst) {
        waiting_ = WaitingDocument{operation, params, options, total, plan.first};
        lookUp(plan.first);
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

void BaseCoreHandler::lookUp(const FiscalDocumentIds::Kept &first)
{
    const auto operation = CoreApiConst::RemoteCommand(first.operation);
    const QString firstId = first.id;
    if (isCashOperation(operation)) {
        const QVariantMap firstParams = first.params;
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

bool BaseCoreHandler::isLookUpOf(const FiscalDocumentIds::Kept &first,
                                 const CoreTransaction &transaction)
{
    if (isCashOperation(first.operation))
        return transaction.operation() == first.operation && transaction.externalId() == first.id;
    return transaction.operation() == CoreApiConst::OpCopyDocument
           && transaction.params().value(KEY_EXTERNAL_ID).toString() == first.id;
}

BaseCoreHandler::Outcome BaseCoreHandler::outcomeOf(const FiscalDocumentIds::Kept &first,
                                                    const CoreApiResult &result)
{
    if (isCashOperation(first.operation)) {
        // The repeat is the first operation's own answer.
        if (result.isOk())
            return Outcome::Made;
        return FiscalDocumentIds::leavesOutcomeOpen(result) ? Outcome::Open : Outcome::NotMade;
    }
    if (result.isOk())
        return isDocument(result.data(), first.id, first.total) ? Outcome::Made : Outcome::Mismatch;
    return result.result() == CoreApiConst::ErrFsNoData ? Outcome::NotMade : Outcome::Open;
}

void BaseCoreHandler::firstLearnt(const TaskResult &pair)
{
    const WaitingDocument waiting = *waiting_;
    waiting_.reset();
    const CoreApiResult &result = pair.second;
    const Outcome outcome = outcomeOf(waiting.first, result);
    qWarning().noquote() << "EARLIER DOCUMENT" << waiting.first.id << "outcome" << int(outcome);
    if (outcome == Outcome::Mismatch) {
        // Another document's copy: the first stays kept, and the changed one is not sent.
        FiscalDocumentIds::refuse(waiting.operation);
        emit error(mismatchText(result.data()));
        emit showBusy(false);
        return;
    }
    if (outcome == Outcome::Open) {
        // Still open: the first stays followed, and the changed one is not sent.
        emit error(tr("Не удалось узнать, чем закончилась прошлая попытка: %1. Новый документ "
                      "не отправлен.")
                       .arg(result.descr()));
        emit showBusy(false);
        return;
    }
    FiscalDocumentIds::forget(waiting.operation);
    if (outcome == Outcome::NotMade) {
        sendDocument(waiting.operation, waiting.params, waiting.options, waiting.total);
        return;
    }
    if (!isCashOperation(waiting.operation)
        && QJsonObject::fromVariantMap(waiting.params)
               == QJsonObject::fromVariantMap(waiting.first.params)) {
        // The same document, whose earlier answer was refused: the archive's copy is its answer.
        CoreTransaction transaction = pair.first;
        transaction.setOperation(waiting.operation);
        transaction.setExternalId(waiting.first.id);
        transaction.setParams(waiting.params);
        processResult(transaction, result);
        return;
    }
    const QString text = madeText(waiting.operation, result.data(), waiting.first.params);
    if (isReceiptOperation(waiting.operation)) {
        // Made: the changed receipt would sell the first's items again; the cashier chooses.
        choosing_ = waiting;
        emit changedDocumentAsked(text);
        return;
    }
    emit earlierDocumentMade(text);
    sendDocument(waiting.operation, waiting.params, waiting.options, waiting.total);
}

void BaseCoreHandler::chooseChanged(bool send)
{
    if (!choosing_)
        return;
    const WaitingDocument waiting = *choosing_;
    choosing_.reset();
    qWarning().noquote() << "CHANGED DOCUMENT" << (send ? "sent" : "stopped");
    if (!send) {
        emit showBusy(false);
        return;
    }
    sendDocument(waiting.operation, waiting.params, waiting.options, waiting.total);
}

void BaseCoreHandler::learnKept()
{
    toLearn_ = FiscalDocumentIds::kept();
    qWarning().noquote() << "KEPT DOCUMENTS" << toLearn_.size();
    learnNextKept();
}

void BaseCoreHandler::learnNextKept()
{
    if (toLearn_.isEmpty()) {
        learning_.reset();
        emit showBusy(false);
        emit keptDocumentsLearnt();
        return;
    }
    learning_ = toLearn_.takeFirst();
    lookUp(*learning_);
}

void BaseCoreHandler::keptLearnt(const TaskResult &pair)
{
    const FiscalDocumentIds::Kept kept = *learning_;
    const CoreApiResult &result = pair.second;
    const Outcome outcome = outcomeOf(kept, result);
    qWarning().noquote() << "KEPT DOCUMENT" << kept.id << "outcome" << int(outcome);
    switch (outcome) {
    case Outcome::Made:
        // A cash operation's repeat was its answer; a document stays for its repeat in this run.
        if (isCashOperation(kept.operation))
            FiscalDocumentIds::forget(kept.operation);
        else
            FiscalDocumentIds::markMade(kept.operation);
        emit keptDocumentMade(keptMadeText(kept, result.data()),
                              isCashOperation(kept.operation) ? QVariantMap() : result.data());
        break;
    case Outcome::NotMade:
        FiscalDocumentIds::forget(kept.operation);
        break;
    case Outcome::Mismatch:
        FiscalDocumentIds::refuse(kept.operation);
        emit keptDocumentOpen(mismatchText(result.data(), false));
        break;
    case Outcome::Open:
        emit keptDocumentOpen(tr("Не удалось узнать, чем закончилась операция, результат "
                                 "которой неизвестен: %1. Это будет выяснено перед следующим "
                                 "документом.")
                                  .arg(result.descr()));
        break;
    }
    learnNextKept();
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
