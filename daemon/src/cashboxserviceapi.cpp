#include "cashboxserviceapi.h"

#include "processing/processingqueue.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

std::atomic<bool> refusing{false};

// What the completion callback shares with the wait: the loop to quit, null once the wait has
// ended.
struct Wait
{
    QMutex lock;
    QEventLoop *loop = nullptr;
};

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
        CoreApiResult refused = CoreApiResult::notStarted();
        refused.setUid(uid);
        logResult(uid, refused);
        return refused;
    }

    QEventLoop loop;
    // The callback runs on the register thread when it stores the result. The quit timer is
    // armed on the waiting thread, through its event queue: a timer of the register thread
    // would fire only when that thread is back in its own loop, after the next request it
    // takes. Once the wait has ended (done, abandoned, or the application quitting) the loop
    // is forgotten under the lock, and a result that comes later, which nobody waits for any
    // more, is taken out of the queue by the callback, so that it does not stay there.
    const auto wait = std::make_shared<Wait>();
    wait->loop = &loop;
    const ProcessingQueue::Callback callback = [wait, uid]() {
        QMutexLocker locker(&wait->lock);
        QEventLoop *waiting = wait->loop;
        if (!waiting) {
            locker.unlock();
            ProcessingQueue().takeResult(uid);
            return;
        }
        QMetaObject::invokeMethod(
            waiting, [waiting]() { QTimer::singleShot(5, waiting, SLOT(quit())); },
            Qt::QueuedConnection);
    };

    CoreApiResult result;
    if (!queue_->append(transaction, callback)) {
        result = ProcessingQueue::duplicateUidResult(uid);
    } else {
        loop_ = &loop;
        waitingUid_ = uid;
        withdrawn_ = false;
        loop.exec(QEventLoop::AllEvents);
        loop_ = nullptr;
        waitingUid_.clear();
        {
            QMutexLocker locker(&wait->lock);
            wait->loop = nullptr;
        }
        if (abandoned_) {
            // Withdrawn, it never ran; begun, it runs to its end, and only its answer is not
            // awaited: taken here when it is in, else by the callback when it comes.
            if (!withdrawn_ && queue_->hasResult(uid))
                queue_->takeResult(uid);
            result = CoreApiResult(CoreApiConst::ErrCoreServiceUnavailable);
            result.setUid(uid);
        } else {
            bool found = false;
            result = queue_->takeResult(uid, &found);
            if (!found && refusesRequests()) {
                result = CoreApiResult::notStarted();
                result.setUid(uid);
            }
        }
    }
    notServed_ = result.result() == CoreApiConst::ErrCoreServiceUnavailable;
    logResult(uid, result);
    return result;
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
    if (abandoned_)
        return;
    abandoned_ = true;
    if (!loop_)
        return;
    withdrawn_ = queue_->withdraw(waitingUid_);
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
