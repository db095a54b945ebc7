/*
 * Runs catalog requests away from the GUI thread and brings their results back. startTask gives a
 * task to tasks_, whose watcher triggers taskFinished; that slot collects the result and passes it
 * to the derived class's processResult. Tasks talk to the daemon through sessionRequest, which
 * adds the credentials, so a caller fills in just the operation and its parameters.
 */
#include "models/basecatalogmodel.h"

#include "handlers/uicashboxserviceapi.h"
#include "wrappers/basecatalogitemwrapper.h"
#include "wrappers/sessionwrapper.h"

BaseCatalogModel::BaseCatalogModel(QObject *parent)
    : QAbstractListModel(parent),
      service_(new UiCashboxServiceApi(this)),
      session_(new SessionWrapper(this))
{}

BaseCatalogModel::~BaseCatalogModel()
{
    // The requests use the service object, a child freed after this destructor: they are waited
    // for here, and their results dropped.
    tasks_.dropAll(this);
}

UiCashboxServiceApi *BaseCatalogModel::service() const
{
    return service_;
}

Cashier BaseCatalogModel::currentCashier() const
{
    return session_->cashier();
}

QVariantMap BaseCatalogModel::getItem(int index) const
{
    return item(index);
}

void BaseCatalogModel::reload()
{
    doReload();
}

void BaseCatalogModel::startTask(const Task &task)
{
    tasks_.start(task, this, &BaseCatalogModel::taskFinished);
}

void BaseCatalogModel::taskFinished()
{
    qWarning() << sender() << static_cast<QFutureWatcher<TaskResult> *>(sender());
    // sender() names the finished watcher only while this slot runs from the watcher's signal, so
    // a direct call would have no task to collect.
    const TaskResult pair = tasks_.finish(sender());
    processResult(pair.first, pair.second);
}

void BaseCatalogModel::toastError(const QString &msg)
{
    emit error(msg);
}

// Works on its own copy and returns it beside the result, so that processResult can tell from the
// operation which request was answered.
BaseCatalogModel::TaskResult BaseCatalogModel::sessionRequest(CoreTransaction transaction) const
{
    const Cashier cashier = currentCashier();
    transaction.setCashierLogin(cashier.login());
    transaction.setCashierPassword(cashier.password());
    transaction.genUid();
    RequestTasks::logTransaction(transaction);
    const CoreApiResult result = service_->exec(transaction);
    RequestTasks::logResult(result);
    return TaskResult(transaction, result);
}

void BaseCatalogModel::saveItem(BaseCatalogItemWrapper *item)
{
    if (item == nullptr) {
        emit itemSavingError(tr("Нулевой блок"));
        return;
    }
    // Built here, where the wrapper lives; the pool thread works on its own copy.
    const CoreTransaction transaction = item->saveTransaction();
    startTask([this, transaction]() { return sessionRequest(transaction); });
}
