#ifndef BASECOREHANDLER_H
#define BASECOREHANDLER_H

#include "data/coreapiconst.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "handlers/documentlife.h"
#include "handlers/fiscaldocumentids.h"
#include "utils/requesttasks.h"

#include <QList>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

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
    // What the cashier is to know of an earlier document before the one asked for goes on (or
    // instead of it: the same document made before, whose answer is handed on after it).
    void earlierDocumentMade(const QString &text);
    // A choice between a new document (goOnText) and stopping (stopText, the default) before
    // anything is signed: the answer comes through chooseDocument.
    void documentAsked(const QString &text, const QString &goOnText, const QString &stopText);
    // The document a question or text names, for the last-document view.
    void documentNamed(const QVariantMap &document);
    // A document kept from an unknown outcome was learnt at the log-in: made (the text names
    // it, with the document's map when the archive gave its copy), or still unknown, or the
    // record of kept documents could not be read (the text says so).
    void keptDocumentMade(const QString &text, const QVariantMap &document);
    void keptDocumentOpen(const QString &text);
    // Every kept document was asked about; documents may be sent again.
    void keptDocumentsLearnt();

public slots:
    void getCycleCounters();
    void getFsCounters();
    // The cashier's answer to documentAsked: a new document, or nothing sent.
    void chooseDocument(bool goOn);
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
    // request pattern, its life (id, look-ups of the one before, questions, answer) in
    // DocumentLife; the options as for sessionRequest. A receipt or correction gives its
    // total, which its answer must carry.
    void sendDocument(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                      const std::function<void(CoreTransaction &)> &options,
                      qint64 total = FiscalDocumentIds::NO_TOTAL);
    // The receipt screen starts a new receipt.
    void newDocumentScreen();
    static void logTransaction(const CoreTransaction &transaction);
    static void logResult(const CoreApiResult &result);

private:
    void getCounters(int type);

    UiCashboxServiceApi *service_ = nullptr;
    SessionWrapper *session_ = nullptr;
    RequestTasks tasks_;
    DocumentLife *life_ = nullptr;
};

#endif // BASECOREHANDLER_H
