#ifndef BASEEXCHANGEWORKER_H
#define BASEEXCHANGEWORKER_H

#include "data/ofdsettings.h"
#include "fs/basemsgcontainer.h"
#include "fs/fsfullstatus.h"
#include "fs/fsofdresponse.h"
#include "fs/msgcontainerconst.h"
#include "fs/ofdfscmd.h"
#include "processing/exchangepassgate.h"
#include "utils/abstractworker.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <functional>

class ProcessingQueue;
class QTcpSocket;
class QTimer;
class SyncSocketWrapper;

// What the operator's and the marking service's exchange workers share. Each runs on a thread
// of its own and reaches the fiscal storage only through 0x200F transactions that it queues for
// the register thread and waits for. It owns a queue handle, a pass timer and a blocking socket,
// both made by doStart; passes come every 10 seconds and on send. A pass runs while the cached
// storage status says that something waits for the server: connect, take the next message from
// the storage, exchange it, hand the answer's body back, and again; any failure ends the pass,
// and the message stays in the storage for a later one. Passes never nest: the waits run nested
// event loops on the worker's thread, and a wake-up that arrives inside one asks for one more
// pass right after the running one. Logs in the worker's own category, which its socket shares.
class BaseExchangeWorker : public AbstractWorker
{
    Q_OBJECT
public:
    static constexpr int PASS_INTERVAL_MS = 10000;

    ~BaseExchangeWorker() override;

    // Runs one command on the storage through the register thread and waits for its answer.
    FsOfdResponse exec(const OfdFsCmd &cmd);
    // One answer off the socket: the 30-byte header, then the body it announces, collected for
    // at most 9999 ms; whatever arrived by then.
    QByteArray readMsg(QTcpSocket *socket) const;

protected:
    // The steps of one pass. received, when set, sees every answer, empty ones too.
    struct PassSteps
    {
        std::function<bool(const FsFullStatus &)> waiting;
        std::function<bool(const FsFullStatus &)> connect;
        std::function<bool(QByteArray &, const QString &)> read;
        std::function<void(const QByteArray &)> received;
        std::function<bool(const QByteArray &, const QString &)> write;
        // After the last exchange, with the status as it is then.
        std::function<void(const FsFullStatus &)> finish;
    };

    // categoryName names the log category of the worker and its socket and must outlive both;
    // tick is what the pass timer runs.
    BaseExchangeWorker(const char *categoryName, const std::function<void()> &tick);

    bool doStart() override;
    bool doStop() override;

    const QLoggingCategory &category() const { return category_; }
    SyncSocketWrapper *socket() const { return socket_; }

    // The first half of send: logs "SEND" and stops the timer.
    void wake();
    // Runs the pass through the gate: inside a running pass it only asks for one more.
    void runPasses(const PassSteps &steps);
    // The cached operator settings, logged; false when there is no socket or the settings are
    // not valid. Otherwise the socket waits the settings' interval from now on. Settings that
    // are not valid while the cached storage status says the register is fiscalised are loaded
    // again through the register thread, once a pass: a failed read at the link's bring-up (a
    // full disk) must not hold the documents back until a restart.
    bool prepareSocket(OfdSettings &settings);
    // Logs the response's map; whether its error is 0.
    bool logResponse(const FsOfdResponse &response) const;

    // Reads the next message of the command type from the storage and makes its container of
    // the kind, outgoing flags and the trimmed storage number, the message. False, with the
    // message empty, when the storage fails or the message cannot be wrapped.
    template<typename Container>
    bool readMessage(quint8 type, QByteArray &message, const QString &fsNumber)
    {
        message.clear();
        const FsOfdResponse response = exec(OfdFsCmd(type));
        if (!logResponse(response))
            return false;
        return wrapMessage(
            Container(msgcontainer::OUTGOING_FLAGS, fsNumber.trimmed(), response.ofdMessage()),
            fsNumber, message);
    }
    // Hands the body of the server's answer, unwrapped from a container of the kind, to the
    // storage with the command type. False for an answer that the container refuses (another
    // signature, a CRC that does not check, a length that disagrees with what came, another
    // storage's number), logged with the reason, and for an empty body: neither is handed on,
    // and the message stays in the storage for the next pass.
    template<typename Container>
    bool writeTicket(quint8 type, const QByteArray &answer, const QString &fsNumber)
    {
        const Container container(fsNumber, answer);
        return isSound(container) && writeBody(type, container.body(), fsNumber);
    }

private:
    void pass(const PassSteps &steps);
    bool wrapMessage(const BaseMsgContainer &container, const QString &fsNumber,
                     QByteArray &message) const;
    // Whether the container took the answer whole; logs the reason when it did not.
    bool isSound(const BaseMsgContainer &container) const;
    bool writeBody(quint8 type, const QByteArray &body, const QString &fsNumber);

    ProcessingQueue *queue_;
    QTimer *timer_ = nullptr;
    SyncSocketWrapper *socket_ = nullptr;
    const char *categoryName_;
    QLoggingCategory category_;
    std::function<void()> tick_;
    ExchangePassGate gate_;
    // Whether this pass has loaded the operator settings again.
    bool settingsReloaded_ = false;
    // Whether a load left them not valid: logged once, until valid settings are found.
    bool settingsMissing_ = false;
};

#endif // BASEEXCHANGEWORKER_H
