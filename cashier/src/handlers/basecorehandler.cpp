#include "handlers/basecorehandler.h"

#include "handlers/uicashboxserviceapi.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "wrappers/sessionwrapper.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString KEY_CYCLE_COUNTERS = QStringLiteral("cycleCounters");
const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");
const QString KEY_TYPE = QStringLiteral("type");

constexpr int COUNTERS_CYCLE = 0;
constexpr int COUNTERS_FS = 1;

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
    for (const Running &task : std::as_const(running_)) {
        task.dropped->store(true);
        task.watcher->disconnect(this);
    }
    for (const Running &task : std::as_const(running_)) {
        task.watcher->waitForFinished();
        delete task.watcher;
    }
    running_.clear();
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
    return logMasked(QVariant(map));
}

void BaseCoreHandler::logTransaction(const CoreTransaction &transaction)
{
    qWarning().noquote() << logvariant(maskedForLog(transaction.toMap()));
}

void BaseCoreHandler::logResult(const CoreApiResult &result)
{
    qWarning().noquote() << logvariant(maskedForLog(result.toMap()));
}

void BaseCoreHandler::startTask(const Task &task)
{
    auto *watcher = new QFutureWatcher<TaskResult>();
    connect(watcher, &QFutureWatcherBase::finished, this, &BaseCoreHandler::taskFinished,
            Qt::AutoConnection);
    emit showBusy(true);
    auto dropped = std::make_shared<std::atomic_bool>(false);
    running_.append(Running{watcher, dropped});
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [task, dropped]() {
        if (dropped->load())
            return TaskResult();
        return task();
    }));
}

void BaseCoreHandler::taskFinished()
{
    auto *watcher = static_cast<QFutureWatcher<TaskResult> *>(sender());
    qWarning() << sender() << watcher;
    for (int i = 0; i < running_.size(); ++i) {
        if (running_.at(i).watcher == watcher) {
            running_.removeAt(i);
            break;
        }
    }
    const TaskResult pair = watcher->result();
    watcher->deleteLater();
    processResult(pair.first, pair.second);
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
    service_->loadCashboxStatus(false);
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
