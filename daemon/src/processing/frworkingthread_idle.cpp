// The register worker's idle turn: what it checks of the link while no task comes.
#include "processing/frworkingthread.h"

#include "fr/frwrapper.h"
#include "fs/fsfullstatus.h"
#include "processing/baseexchangeworker.h"
#include "processing/internalobjectsorage.h"

#include <QDebug>

namespace {

// One storage status read per exchange interval at most, while nothing else reaches the line.
constexpr int IDLE_CHECK_MS = BaseExchangeWorker::PASS_INTERVAL_MS;

bool waitsForServers(const FsFullStatus &status)
{
    return (status.hasTransport() && status.transport().hasMessageForOfd())
           || (status.hasNotifications() && status.notifications().notSendedCount() != 0);
}

} // namespace

void FrWorkingThread::checkWhileIdle()
{
    if (!fs_)
        return;
    if (link_ == Link::Held || link_ == Link::Refused) {
        // The port's name pointed at another device (another register, an adapter plugged in
        // its place) is seen from the file system at once; a storage changed behind the same
        // device file, or an adapter told apart only by what the system tells of it, by the
        // status read that is due once an exchange interval has passed without a task.
        const bool moved = !fs_->heldDeviceBehindName();
        const bool due =
            link_ == Link::Held && idleSince_.isValid() && idleSince_.hasExpired(IDLE_CHECK_MS);
        if (!idleSince_.isValid())
            idleSince_.start();
        if (moved || due) {
            if (moved)
                qWarning().noquote() << "REGISTER PORT LEADS TO ANOTHER DEVICE" << portName_;
            idleSince_.start();
            identify();
        }
    }
    if (!broughtUp_)
        return;
    idleSince_.start();
    // A storage brought up while idle (the own register back on the path, or another one in its
    // place) tells the exchange workers at once what it holds for them: their cached status was
    // of the storage before, and no request is coming to tell them.
    if (link_ == Link::Identified && waitsForServers(InternalObjectSorage::getFsFullStatus())) {
        qWarning().noquote() << "STORAGE BROUGHT UP WITH MESSAGES WAITING: EXCHANGE WOKEN";
        emit sendToOfd();
    }
}
