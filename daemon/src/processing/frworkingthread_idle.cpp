// The register worker's idle turn: what it checks of the link while no task comes.
#include "processing/frworkingthread.h"

#include "fr/frwrapper.h"
#include "fs/fsfullstatus.h"
#include "fs/fsstatus.h"
#include "processing/baseexchangeworker.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingdatawrapper.h"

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
        // status read that is due once an exchange interval has passed without a task. A
        // register that is only away (no device behind the name, or no answer) is left to the
        // next task, as before.
        const bool moved = fs_->nameLeadsElsewhere();
        const bool due =
            link_ == Link::Held && idleSince_.isValid() && idleSince_.hasExpired(IDLE_CHECK_MS);
        if (!idleSince_.isValid())
            idleSince_.start();
        if (moved || due) {
            idleSince_.start();
            if (moved)
                qWarning().noquote() << "REGISTER PORT LEADS TO ANOTHER DEVICE" << portName_;
            if (moved || idleStatusChanged())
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

bool FrWorkingThread::idleStatusChanged()
{
    std::optional<FsStatus> fresh;
    const fs::RepCode code = fs_->getFsStatus(fresh);
    if (fs_->deviceLost())
        return true;
    // No answer, or the storage's own refusal: nothing tells of another storage.
    if (code != fs::REP_OK || !fresh)
        return false;
    if (fresh->serial().trimmed() == heldFs_
        && fresh->lastFd() == data_->highestLastDocument(heldFs_)) {
        data_->noteFsStatus(*fresh);
        return false;
    }
    return true;
}
