/*
 * Supplies the steps of an exchange pass for marking notifications and leaves their running to the
 * base class. loop binds this object's methods into a PassSteps for runPasses. Reading and writing
 * use the base templates with this worker's own container and command types, while the connection
 * steps touch only the socket.
 */
#include "processing/oismworker.h"

#include "fs/labelnotifycontainer.h"
#include "utils/loghelpers.h"
#include "utils/syncsocketwrapper.h"

namespace {

const char OISM_CATEGORY[] = "oism";

} // namespace

// The lambda calls a method of the derived object, so it must not run until construction is
// complete.
OismWorker::OismWorker()
    : BaseExchangeWorker(OISM_CATEGORY, [this]() { loop(); })
{}

OismWorker::~OismWorker() = default;

void OismWorker::send()
{
    wake();
    loop();
}

void OismWorker::loop()
{
    PassSteps steps;
    steps.waiting = [](const FsFullStatus &status) {
        // The count is read only when the status carries notifications; without them nothing is
        // waiting.
        return status.hasNotifications() && status.notifications().notSendedCount() != 0;
    };
    steps.connect = [this](const FsFullStatus &) { return syncConnectedState(true); };
    steps.read = [this](QByteArray &message, const QString &fsNumber) {
        return readOismMessage(message, fsNumber);
    };
    // Every answer goes to the log, whatever this worker's category lets through.
    steps.received = [](const QByteArray &answer) { qWarning().noquote() << logbinary(answer); };
    steps.write = [this](const QByteArray &answer, const QString &fsNumber) {
        return writeOismTicket(answer, fsNumber);
    };
    // Dropping the connection always gives true, so no outcome is lost here.
    steps.finish = [this](const FsFullStatus &) { syncConnectedState(false); };
    runPasses(steps);
}

bool OismWorker::readOismMessage(QByteArray &message, const QString &fsNumber)
{
    return readMessage<LabelNotifyContainer>(OfdFsCmd::TYPE_READ_OISM_MESSAGE, message, fsNumber);
}

bool OismWorker::cancelOismMessage()
{
    return logResponse(exec(OfdFsCmd(OfdFsCmd::TYPE_CANCEL_OISM_MESSAGE)));
}

bool OismWorker::writeOismTicket(const QByteArray &answer, const QString &fsNumber)
{
    return writeTicket<LabelNotifyContainer>(OfdFsCmd::TYPE_OISM_TICKET, answer, fsNumber);
}

bool OismWorker::syncConnectedState(bool connect)
{
    // Without a socket there is nothing to close, and that counts as success too.
    if (!connect) {
        if (socket()) {
            qCWarning(category()) << "connect" << connect << socket();
            socket()->disconnectFromHost();
        }
        return true;
    }
    qCWarning(category()) << "connect" << connect << socket();
    OfdSettings settings;
    // Has to come before the socket is used below, since until then there may be none; it also
    // fills the settings that give the address.
    if (!prepareSocket(settings))
        return false;
    if (socket()->isConnected())
        return true;
    // The marking service's address as stored; it has no check of its own.
    return socket()->connectToHost(settings.labelsAddress(), settings.labelsPort());
}
