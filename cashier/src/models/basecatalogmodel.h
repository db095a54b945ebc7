#ifndef BASECATALOGMODEL_H
#define BASECATALOGMODEL_H

#include "data/cashier.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "utils/requesttasks.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>

class BaseCatalogItemWrapper;
class SessionWrapper;
class UiCashboxServiceApi;

// The base of the catalog models: list models of records the daemon keeps (the cashiers), which
// the program loads, edits and removes. A request runs on a thread of the global pool and its
// result comes to processResult on the GUI thread; no status reload follows it. The base never
// raises the busy state itself: reload and removal do on the model, a save on its item wrapper.
//
// Item wrappers save through saveItem: their request is built on the GUI thread, where they
// live, and the pool thread gets a copy. The destructor waits for the requests still running
// and drops their results.
class BaseCatalogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using TaskResult = RequestTasks::TaskResult;
    using Task = RequestTasks::Task;

    explicit BaseCatalogModel(QObject *parent = nullptr);
    ~BaseCatalogModel() override;

    // Runs the task on the global pool; its result goes to processResult on this thread.
    virtual void startTask(const Task &task);
    virtual void processResult(const CoreTransaction &transaction, const CoreApiResult &result) = 0;
    virtual void doReload() = 0;
    // The record of the row; an empty map for a row that does not exist.
    virtual QVariantMap item(int index) const = 0;

    Q_INVOKABLE QVariantMap getItem(int index) const;
    // A copy of the logged-in cashier; callable from any thread.
    Cashier currentCashier() const;

public slots:
    void reload();
    void saveItem(BaseCatalogItemWrapper *item);

signals:
    void showBusy(bool busy);
    void error(const QString &msg);
    void itemSavingError(const QString &msg);
    void itemSaved();

protected slots:
    void taskFinished();
    void toastError(const QString &msg);

protected:
    UiCashboxServiceApi *service() const;
    // On the pool thread: the logged-in cashier's credentials, a new unique id, the request's
    // map logged, exec, the result's map logged.
    TaskResult sessionRequest(CoreTransaction transaction) const;

private:
    UiCashboxServiceApi *service_ = nullptr;
    SessionWrapper *session_ = nullptr;
    RequestTasks tasks_;
};

#endif // BASECATALOGMODEL_H
