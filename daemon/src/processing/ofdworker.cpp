/*
 * Supplies the operator-specific steps of an exchange pass and leaves their running to the base
 * class. loop fills a PassSteps with lambdas over this object's methods and hands it to runPasses.
 * syncConnectedState serves both ends of a pass, keeping the socket and the storage's connection
 * flag in step.
 */
#include "processing/ofdworker.h"

#include "fs/ofdmsgcontainer.h"
#include "utils/syncsocketwrapper.h"

namespace {

const char OFD_CATEGORY[] = "ofd";

} // namespace

// The callback reaches into the derived object, so it must not run before construction has
// finished.
OfdWorker::OfdWorker()
    : BaseExchangeWorker(OFD_CATEGORY, [this]() { loop(); })
{}

OfdWorker::~OfdWorker() = default;

void OfdWorker::send()
{
    wake();
    loop();
}

void OfdWorker::loop()
{
    PassSteps steps;
    steps.waiting = [](const FsFullStatus &status) {
        // The transport part is read only after hasTransport confirms it; a status without one
        // counts as nothing waiting.
        return status.hasTransport() && status.transport().hasMessageForOfd();
    };
    steps.connect = [this](const FsFullStatus &status) {
        return syncConnectedState(true, status.transport());
    };
    steps.read = [this](QByteArray &message, const QString &fsNumber) {
        return readOfdMessage(message, fsNumber);
    };
    steps.write = [this](const QByteArray &answer, const QString &fsNumber) {
        return writeOfdTicket(answer, fsNumber);
    };
    // The outcome is dropped here: a failure to tell the storage does not reach runPasses.
    steps.finish = [this](const FsFullStatus &status) {
        syncConnectedState(false, status.transport());
    };
    runPasses(steps);
}

bool OfdWorker::sendConnectionStatus(bool connected)
{
    OfdFsCmd cmd(OfdFsCmd::TYPE_SET_CONNECTED);
    cmd.setConnected(connected);
    return logResponse(exec(cmd));
}

bool OfdWorker::readOfdMessage(QByteArray &message, const QString &fsNumber)
{
    return readMessage<OfdMsgContainer>(OfdFsCmd::TYPE_READ_OFD_MESSAGE, message, fsNumber);
}

bool OfdWorker::cancelOfdMessage()
{
    return logResponse(exec(OfdFsCmd(OfdFsCmd::TYPE_CANCEL_OFD_MESSAGE)));
}

bool OfdWorker::writeOfdTicket(const QByteArray &answer, const QString &fsNumber)
{
    return writeTicket<OfdMsgContainer>(OfdFsCmd::TYPE_OFD_TICKET, answer, fsNumber);
}

bool OfdWorker::syncConnectedState(bool connect, const FsTransportState &state)
{
    qCWarning(category()) << "connect" << connect << "storage connected" << state.isConnected()
                          << socket();
    // The socket may not exist yet when a connection is dropped, hence the test.
    if (!connect) {
        if (socket())
            socket()->disconnectFromHost();
        if (state.isConnected())
            return sendConnectionStatus(false);
        return true;
    }
    OfdSettings settings;
    if (!prepareSocket(settings))
        return false;
    if (!socket()->isConnected()
        && !socket()->connectToHost(settings.address().trimmed(), settings.port()))
        return false;
    // Told only once the socket is connected, and only if the storage does not already hold the
    // connection as open.
    if (!state.isConnected())
        return sendConnectionStatus(true);
    return true;
}
