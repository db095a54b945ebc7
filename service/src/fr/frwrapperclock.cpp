// The clock write of the service tool's build: always the stored cashier and password.
#include "fr/frwrapper.h"

#include "fr/frbytes.h"

namespace {

const FsRwTimeout DEVICE_TIMEOUT{5000, 1000};

} // namespace

fs::RepCode FsWrapper::writeDt(const QDateTime &clock)
{
    const QDateTime relabelled(clock.date(), clock.time(), Qt::UTC);
    const QByteArray data =
        prefixBytes(cashier_, password_) + frbytes::leBytes(quint32(relabelled.toSecsSinceEpoch()));
    FsRep rep;
    return exec(FsReq(0x104, data), rep, DEVICE_TIMEOUT);
}
