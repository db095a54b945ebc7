#ifndef BASECOREHANDLER_H
#define BASECOREHANDLER_H

#include "data/coreapiconst.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "utils/requesttasks.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class SessionWrapper;
class UiCashboxServiceApi;

// The base of the request handlers. A request is a function that builds a transaction and
// calls the blocking service API; startTask runs it on a thread of the global pool and hands
// the pair of transaction and result to processResult on the GUI thread.
//
// The request functions use the handler's service and session objects on the pool thread, so
// the destructor waits for the requests still running (each bounded by its time-out), and
// drops their results unhandled: a dialog closed while its request runs frees nothing under it.
class BaseCoreHandler : public QObject
{
    Q_OBJECT
public:
    using TaskResult = RequestTasks::TaskResult;
    using Task = RequestTasks::Task;

    explicit BaseCoreHandler(QObject *parent);
    ~BaseCoreHandler() override;

    SessionWrapper *session() const;

    virtual void processResult(const CoreTransaction &transaction, const CoreApiResult &result);

    // A map for the log: every credential value ("password", "pin", ... at any depth) "***".
    static QVariant maskedForLog(const QVariantMap &map);
    // "true" or "false", as the result lines of the log write a flag.
    static const char *boolText(bool value);

signals:
    void showBusy(bool busy);
    void error(const QString &msg);
    void cycleCountersLoaded(const QVariantMap &counters);
    void fsCountersLoaded(const QVariantMap &counters);
    // A document whose answer was lost was made after all: the text tells the cashier which
    // (its number and sum), before the changed document that follows it is sent.
    void earlierDocumentMade(const QString &text);

public slots:
    void getCycleCounters();
    void getFsCounters();

protected slots:
    void taskFinished();
    void toastError(const QString &msg);

protected:
    enum class LogParts {
        Both,
        ResultOnly,
        None
    };

    UiCashboxServiceApi *service() const;
    void startTask(const Task &task);

    // The whole request pattern, on the pool thread: the session cashier's login and password,
    // the operation, the parameters when there are any, the options, genUid, exec (with the
    // logging asked for) and the status reload.
    TaskResult sessionRequest(CoreApiConst::RemoteCommand operation,
                              const QVariantMap &params = QVariantMap(),
                              const std::function<void(CoreTransaction &)> &options = {},
                              LogParts log = LogParts::Both) const;
    // A fiscal document (receipt, correction, cash in or out, shift open or close) through the
    // request pattern under the external id FiscalDocumentIds keeps for it; the options as for
    // sessionRequest. After a document of the same operation whose outcome is not known, a
    // changed one waits until the program has learnt what became of the first (lookUpFirst):
    // made, the cashier is told (earlierDocumentMade) and the changed one sent under a new id;
    // not made, it is sent; not learnt, error, and nothing is sent.
    void sendDocument(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                      const std::function<void(CoreTransaction &)> &options);
    static void logTransaction(const CoreTransaction &transaction);
    static void logResult(const CoreApiResult &result);

private:
    // A changed document waiting for what became of the one before it.
    struct WaitingDocument
    {
        CoreApiConst::RemoteCommand operation = CoreApiConst::RemoteCommand(0);
        QVariantMap params;
        std::function<void(CoreTransaction &)> options;
        QString firstId;
    };

    void getCounters(int type);
    // The archive's copy of the first document under its id, not printed; a cash operation,
    // which leaves no document in the archive, is repeated as it was first sent (its repeat
    // answers the first result, or makes it when the register did not).
    void lookUpFirst(CoreApiConst::RemoteCommand operation, const QString &firstId,
                     const QVariantMap &firstParams);
    bool isLookUp(const CoreTransaction &transaction) const;
    void firstLearnt(const TaskResult &pair);

    UiCashboxServiceApi *service_ = nullptr;
    SessionWrapper *session_ = nullptr;
    RequestTasks tasks_;
    std::optional<WaitingDocument> waiting_;
};

#endif // BASECOREHANDLER_H
