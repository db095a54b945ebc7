// The clock write of the daemon's build: the fallback cashier when no pair is stored.
#include "fr/frwrapper.h"

#include "fr/frbytes.h"

namespace {

const FsRwTimeout DEVICE_TIMEOUT{5000, 1000};

} // namespace

fs::RepCode FsWrapper::writeDt(const QDateTime &clock)
{
    const QDateTime relabelled(clock.date(), clock.time(), Qt::UTC);
    return command(0x104, frbytes::leBytes(quint32(relabelled.toSecsSinceEpoch())), DEVICE_TIMEOUT);
}
