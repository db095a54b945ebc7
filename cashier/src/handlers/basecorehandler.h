#ifndef BASECOREHANDLER_H
#define BASECOREHANDLER_H

#include "data/coreapiconst.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "handlers/fiscaldocumentids.h"
#include "utils/requesttasks.h"

#include <QList>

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
    // A receipt or correction whose answer was lost was made after all, and a changed one waits:
    // the text names the first and asks whether the changed one is to be made as a document of
    // its own. Nothing is signed until the answer comes through chooseChanged.
    void changedDocumentAsked(const QString &text);
    // A document kept from an unknown outcome was learnt at the log-in: made (the text names
    // it, with the document's map when the archive gave its copy), not made (nothing said), or
    // still unknown (the text says so).
    void keptDocumentMade(const QString &text, const QVariantMap &document);
    void keptDocumentOpen(const QString &text);
    // Every kept document was asked about; documents may be sent again.
    void keptDocumentsLearnt();

public slots:
    void getCycleCounters();
    void getFsCounters();
    // The cashier's answer to changedDocumentAsked: the changed document sent under a new id,
    // or nothing sent.
    void chooseChanged(bool send);
    // What became of each document kept for the daemon and cashier in force, one after the
    // other, before anything else is sent; keptDocumentsLearnt at the end (at once when none).
    void learnKept();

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
    // A receipt or correction gives its total: its success, and the archive's copy of it, are
    // taken only when they carry its external id and that total; another answer is refused
    // with error, the document stays kept and nothing more is sent under its id.
    void sendDocument(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                      const std::function<void(CoreTransaction &)> &options,
                      qint64 total = FiscalDocumentIds::NO_TOTAL);
    static void logTransaction(const CoreTransaction &transaction);
    static void logResult(const CoreApiResult &result);

private:
    // A changed document waiting for what became of the one before it.
    struct WaitingDocument
    {
        CoreApiConst::RemoteCommand operation = CoreApiConst::RemoteCommand(0);
        QVariantMap params;
        std::function<void(CoreTransaction &)> options;
        qint64 total = FiscalDocumentIds::NO_TOTAL;
        FiscalDocumentIds::Kept first;
    };
    enum class Outcome {
        Made,
        NotMade,
        Open,
        // Answered with another document than the one asked about.
        Mismatch
    };

    void getCounters(int type);
    // The archive's copy of the first document under its id, not printed; a cash operation,
    // which leaves no document in the archive, is repeated as it was first sent (its repeat
    // answers the first result, or makes it when the register did not).
    void lookUp(const FiscalDocumentIds::Kept &first);
    static bool isLookUpOf(const FiscalDocumentIds::Kept &first,
                           const CoreTransaction &transaction);
    static Outcome outcomeOf(const FiscalDocumentIds::Kept &first, const CoreApiResult &result);
    // A success of a receipt or correction that is not the document sent: refused.
    bool refusedAnswer(const CoreTransaction &transaction, const CoreApiResult &result);
    void firstLearnt(const TaskResult &pair);
    void keptLearnt(const TaskResult &pair);
    void learnNextKept();

    UiCashboxServiceApi *service_ = nullptr;
    SessionWrapper *session_ = nullptr;
    RequestTasks tasks_;
    std::optional<WaitingDocument> waiting_;
    // A changed document waiting for the cashier's choice.
    std::optional<WaitingDocument> choosing_;
    // The kept documents still to learn at the log-in, and the one asked about.
    QList<FiscalDocumentIds::Kept> toLearn_;
    std::optional<FiscalDocumentIds::Kept> learning_;
};

#endif // BASECOREHANDLER_H
