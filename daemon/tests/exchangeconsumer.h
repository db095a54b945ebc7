#ifndef EXCHANGECONSUMER_H
#define EXCHANGECONSUMER_H

#include "data/coreapiconst.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "fr/frwrapper.h"
#include "fs/fsfullstatus.h"
#include "fs/fsnotificationsstate.h"
#include "fs/fsofdresponse.h"
#include "fs/fstransportstate.h"
#include "fs/ofdfscmd.h"
#include "processing/inprocesstransactions.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingqueue.h"

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

// The register thread's side of the exchange workers' storage commands, for their tests: on a
// thread of its own it takes each 0x200F request off the queue, runs its command on the storage
// over its own link to the emulator, refreshes the cached storage status as the register thread
// does after that command (transport after types 2 to 5, notifications after 6 to 8) and stores
// the answer, which completes the worker's wait. It keeps every command it took and whether its
// uid had been issued in this process.
class ExchangeConsumer : public QThread
{
public:
    struct Taken
    {
        OfdFsCmd cmd;
        bool issued = false;
    };
    // Runs on the consumer's thread after each command, before its answer is stored.
    using Hook = std::function<void(const OfdFsCmd &)>;

    explicit ExchangeConsumer(const QString &link, const Hook &hook = Hook())
        : link_(link),
          hook_(hook)
    {}
    ~ExchangeConsumer() override { stopAndWait(); }

    // Starts the thread and waits until the link is open and the status cached.
    bool startAndWait()
    {
        start();
        ready_.acquire();
        return opened_;
    }

    void stopAndWait()
    {
        stop_ = true;
        wait();
    }

    // Answers the requests from now on with this code instead of running them; 0 runs them.
    void failWith(CoreApiConst::ErrorCode code) { failCode_ = code; }

    QList<Taken> taken() const
    {
        QMutexLocker locker(&mutex_);
        return taken_;
    }

    QList<int> types() const
    {
        QList<int> out;
        for (const Taken &t : taken())
            out << t.cmd.type();
        return out;
    }

protected:
    void run() override
    {
        FsWrapper fr;
        opened_ = fr.open(link_);
        if (opened_)
            refresh(fr, true, true);
        ready_.release();
        if (!opened_)
            return;
        ProcessingQueue queue;
        while (!stop_) {
            CoreTransaction transaction;
            if (!queue.takeNext(transaction)) {
                msleep(1);
                continue;
            }
            const OfdFsCmd cmd(transaction.params());
            {
                QMutexLocker locker(&mutex_);
                taken_ << Taken{cmd, InProcessTransactions::take(transaction.uid())};
            }
            CoreApiResult result;
            if (failCode_ != CoreApiConst::Ok) {
                result = CoreApiResult(failCode_.load());
            } else {
                result = fr.execOfdCmd(cmd).toResult();
                refresh(fr, cmd.isOfdCmd(), cmd.isOismCmd());
            }
            if (hook_)
                hook_(cmd);
            result.setUid(transaction.uid());
            queue.store(result);
        }
    }

private:
    static void refresh(FsWrapper &fr, bool transport, bool notifications)
    {
        FsFullStatus status = InternalObjectSorage::getFsFullStatus();
        if (status.serial().isEmpty()) {
            QString number;
            if (fr.getFsNumber(number) == fs::REP_OK)
                status.setSerial(number);
        }
        if (transport) {
            std::optional<FsTransportState> state;
            fr.getTransportState(state);
            status.setTransport(state);
        }
        if (notifications) {
            std::optional<FsNotificationsState> state;
            fr.getNotificationsState(state);
            status.setNotifications(state);
        }
        InternalObjectSorage::setFsFullStatus(status);
    }

    const QString link_;
    const Hook hook_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::atomic<CoreApiConst::ErrorCode> failCode_{CoreApiConst::Ok};
    QSemaphore ready_;
    mutable QMutex mutex_;
    QList<Taken> taken_;
};

#endif // EXCHANGECONSUMER_H
