#include "cashboxserviceapi.h"

#include "processing/processingqueue.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

std::atomic<bool> refusing{false};

} // namespace

CashboxServiceApi::CashboxServiceApi(QObject *parent)
    : QObject(parent),
      queue_(new ProcessingQueue)
{}

CashboxServiceApi::~CashboxServiceApi()
{
    delete queue_;
}

CoreApiResult CashboxServiceApi::exec(CoreTransaction transaction)
{
    if (transaction.uid().trimmed().isEmpty())
        transaction.genUid();
    const QString uid = transaction.uid();
    notServed_ = false;
    if (abandoned_) {
        CoreApiResult gone(CoreApiConst::ErrCoreServiceUnavailable);
        gone.setUid(uid);
        logResult(uid, gone);
        return gone;
    }
    if (refusesRequests()) {
        notServed_ = true;
        CoreApiResult refused = notStarted();
        refused.setUid(uid);
        logResult(uid, refused);
        return refused;
    }

    QEventLoop loop;
    // Runs on the register thread when it stores the result. The quit timer is armed on the
    // waiting thread, through its event queue: a timer of the register thread would fire only
    // when that thread is back in its own loop, after the next request it takes. The guarded
    // pointer keeps a late call harmless should the loop have ended another way (the
    // application quitting).
    // A result that nobody waits for any more (the wait was abandoned) is taken out of the
    // queue here, so that it does not stay there.
    QPointer<QEventLoop> target(&loop);
    const auto dropped = std::make_shared<std::atomic<bool>>(false);
    const ProcessingQueue::Callback callback = [target, dropped, uid]() {
        if (dropped->load()) {
            ProcessingQueue().takeResult(uid);
            return;
        }
        QEventLoop *waiting = target.data();
        if (!waiting)
            return;
        QMetaObject::invokeMethod(
            waiting, [waiting]() { QTimer::singleShot(5, waiting, SLOT(quit())); },
            Qt::QueuedConnection);
    };

    CoreApiResult result;
    if (!queue_->append(transaction, callback)) {
        result = ProcessingQueue::duplicateUidResult(uid);
    } else {
        loop_ = &loop;
        loop.exec(QEventLoop::AllEvents);
        loop_ = nullptr;
        if (abandoned_) {
            // The request stays queued and runs; only its answer is not awaited.
            dropped->store(true);
            if (queue_->hasResult(uid))
                queue_->takeResult(uid);
            result = CoreApiResult(CoreApiConst::ErrCoreServiceUnavailable);
            result.setUid(uid);
        } else {
            bool found = false;
            result = queue_->takeResult(uid, &found);
            if (!found && refusesRequests()) {
                result = notStarted();
                result.setUid(uid);
            }
        }
    }
    notServed_ = result.result() == CoreApiConst::ErrCoreServiceUnavailable;
    logResult(uid, result);
    return result;
}

CoreApiResult CashboxServiceApi::notStarted()
{
    return CoreApiResult(CoreApiConst::ErrCoreServiceUnavailable,
                         QCoreApplication::translate("FrWorkingThread", "Сервис еще не запущен"));
}

void CashboxServiceApi::refuseRequests()
{
    refusing.store(true);
}

bool CashboxServiceApi::refusesRequests()
{
    return refusing.load();
}

void CashboxServiceApi::abandon()
{
    abandoned_ = true;
    if (loop_)
        loop_->quit();
}

bool CashboxServiceApi::isReady() const
{
    return true;
}

CoreApiResult CashboxServiceApi::loadCashierNames()
{
    return execSimple(CoreApiConst::OpGetCashierNames, false);
}

CoreApiResult CashboxServiceApi::writeSerial(CoreTransaction transaction)
{
    const CoreApiResult result = exec(transaction);
    if (!result.isOk())
        return result;
    cashboxStatusLoaded(CashboxStatus(result.data()));
    qWarning().noquote() << "writeSerial" << logvariant(result.toMap());
    return result;
}

CoreApiResult CashboxServiceApi::loadCashboxStatus(bool toExt)
{
    const CoreApiResult result = execSimple(CoreApiConst::OpGetStatus, toExt);
    cashboxStatusLoaded(CashboxStatus(result.data()));
    return result;
}

ModelData CashboxServiceApi::loadModelData(bool toExt)
{
    return ModelData(execSimple(CoreApiConst::OpGetModelData, toExt).data());
}

CoreApiResult CashboxServiceApi::loadReceiptData()
{
    const CoreApiResult result = execSimple(CoreApiConst::OpGetReceiptData, false);
    receiptDataLoaded(result.data());
    return result;
}

void CashboxServiceApi::logResult(const QString &uid, const CoreApiResult &result)
{
    qWarning().noquote() << "exec" << uid << QString::number(int(result.result()), 16)
                         << result.descr();
}

CoreApiResult CashboxServiceApi::execSimple(CoreApiConst::RemoteCommand operation, bool toExt)
{
    CoreTransaction transaction;
    transaction.setOperation(operation);
    transaction.setToExt(toExt);
    transaction.genUid();
    return exec(transaction);
}
