#ifndef FRWORKINGTHREAD_H
#define FRWORKINGTHREAD_H

#include "data/cashier.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "utils/abstractworker.h"

#include <QElapsedTimer>
#include <QString>

class FsFullStatus;
class FsWrapper;
struct OperationRow;
class ProcessingDataWrapper;
class ProcessingQueue;
class QTimer;
class ReceiptsController;

// The register worker: the one object that talks to the register. It takes the queued
// transactions one at a time, checks and executes each, and stores its result back in the
// queue for the waiting caller. Everything it owns lives on its own thread.
class FrWorkingThread : public AbstractWorker
{
    Q_OBJECT
public:
    FrWorkingThread();
    ~FrWorkingThread() override;

    // Checks and dispatches one transaction.
    void processTask(const CoreTransaction &task, CoreApiResult &result);
    // The same with the operation's row, as the turn looked it up.
    void processTask(const CoreTransaction &task, const OperationRow &row, CoreApiResult &result);
    // Completes the document that the print watcher holds as not finished.
    void restoreUnfinished();
    // Cancels a document of any kind that the storage, as its status read at a bring-up shows
    // it, holds open.
    void cancelLeftOpen(const FsFullStatus &status);

signals:
    void sendToOfd();

public slots:
    // One turn of the work loop; a quit asked for meanwhile ends the thread's loop after it.
    void execCmd();
    // Ends the thread's event loop once the turn under way is done (at once when none is), so
    // that a command is never cut short: its own waits run nested event loops, which an exit
    // of the thread would end at once.
    void quitAfterTask();
    // Opens the link and, on the first success, runs the start-up synchronisation.
    bool procesFrStart();
    void readCashiers();
    // Whether the link is up and the register's state allows the operation; on false the
    // result holds the refusal.
    bool checkModelData(const CoreTransaction &task, CoreApiResult &result);

public:
    // The same with the operation's row, as the turn looked it up.
    bool checkModelData(const CoreTransaction &task, const OperationRow &row,
                        CoreApiResult &result);

protected:
    bool doStart() override;
    bool doStop() override;

private:
    // The cashier's credentials and permissions for the operation. On true the cashier holds
    // the authenticated cashier (untouched for the operations that need none).
    bool checkAccess(const CoreTransaction &task, const OperationRow &row, CoreApiResult &result,
                     Cashier &cashier);
    // Hands the checked transaction to its handler.
    CoreApiResult dispatch(const CoreTransaction &task, const OperationRow &row,
                           const Cashier &cashier);

    // Operations of the worker itself.
    // The archive reads and reports, each on a reports controller of its own.
    CoreApiResult reports(const CoreTransaction &task, const Cashier &cashier);
    CoreApiResult getLogin(const CoreTransaction &task);
    CoreApiResult cashierNames(const CoreTransaction &task);
    CoreApiResult cashboxStatus(const CoreTransaction &task);
    CoreApiResult downloadCashiers(const CoreTransaction &task);
    CoreApiResult fsClean(const CoreTransaction &task);
    CoreApiResult counters(const CoreTransaction &task);
    CoreApiResult ofdExchange(const CoreTransaction &task);
    CoreApiResult loadOfdSettings(const CoreTransaction &task);
    CoreApiResult saveOfdSettings(const CoreTransaction &task);
    CoreApiResult getOfflineNotifications(const CoreTransaction &task);
    CoreApiResult selfTest(const CoreTransaction &task);
    CoreApiResult modelData(const CoreTransaction &task);
    CoreApiResult printText(const CoreTransaction &task);
    CoreApiResult printNotPrinted(const CoreTransaction &task);
    // Brings the link up on the configured port, else on the port last used, else on a port
    // the search finds; true when a storage answers.
    bool bringUpLink();
    // The whole bring-up: the link, the storage found on it held by the link, the start-up
    // synchronisation and the restore. Run only by identify(), at most once a turn.
    bool bringUp();
    // Tells which storage answers in this turn: the one held when a status read now shows it
    // (storageStillHeld), else whatever a bring-up finds. True when a storage is identified in
    // this turn (a refused one too). The only caller of bringUp.
    bool identify();
    // Reads the storage the link found afresh and compares it with the one held: another
    // serial or registration number drops every shared state kept of the one before, so that
    // the synchronisation that follows reads them of this one. Gives the fresh status.
    FsFullStatus takeStorage();
    // Whether the storage answers with a last document below the highest one a status of it
    // showed in this run: a copy of an older state of it. Sets the refusal then.
    bool isStaleStorage(const FsFullStatus &status);
    // Whether the storage that answers now is the one held: a status read now reaches the
    // device held and gives the held serial number and the highest last document seen of it.
    // Any other answer (another serial, a last document below or above that one, no answer)
    // calls for a bring-up, which reads the registration too.
    bool storageStillHeld();
    // Raises the highest last document seen of the storage to the highest one the archive of
    // its registration holds of it, so that a storage behind its own documents is told also
    // after a restart.
    void takeArchivedHighest(const QString &fsNumber, const QString &regNumber);
    void runTurn();
    void quitNow();
    // The idle turn's look at the link (frworkingthread_idle.cpp): a held storage is told
    // again when the port's name leads to another device file, and by one status read once an
    // exchange interval has passed without a task; a storage brought up in the turn that holds
    // messages for the servers wakes the exchange workers.
    void checkWhileIdle();
    // The idle status read: whether it shows the device or the storage held changed (another
    // serial, another last document); no answer shows nothing.
    bool idleStatusChanged();

    // The link as a turn sees it. Down: no storage brought up. Held: a storage was identified
    // in an earlier turn and the link holds its device. Identified: a bring-up or a status read
    // of this turn told that the storage answering is the one held. Refused: the storage found
    // is a copy of an older state of the one held; documents are refused with refusal_, and
    // each task brings the link up again first, so that the return of the right storage ends
    // it.
    enum class Link {
        Down,
        Held,
        Identified,
        Refused
    };
    Link link_ = Link::Down;
    // A bring-up ran in this turn: it runs at most once a turn.
    bool broughtUp_ = false;
    // The storage the link has: serial and registration number, from the last bring-up.
    QString heldFs_;
    QString heldReg_;
    CoreApiResult refusal_;
    // A turn of the work loop is running, and a quit waits for its end.
    bool busy_ = false;
    bool quitAsked_ = false;
    // Since the last task, bring-up or idle check.
    QElapsedTimer idleSince_;
    QString portName_;
    // The register's port of the core configuration: tried first on every bring-up, so that a
    // register that was away is found again on it.
    QString configuredPort_;
    ProcessingQueue *queue_;
    QTimer *timer_ = nullptr;
    ProcessingDataWrapper *data_ = nullptr;
    FsWrapper *fs_ = nullptr;
    ReceiptsController *receipts_ = nullptr;
};

#endif // FRWORKINGTHREAD_H
