#ifndef STATUSSUPPORT_H
#define STATUSSUPPORT_H

#include "data/cashboxstatus.h"
#include "tests/testsupport.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QDateTime>

// The shared register status a cashier test sets by hand. Header-only, included as
// "support/statussupport.h".
namespace ledgerlytest {

// The sample registration with the condition flags (its "extFlags") as the shared status, as a
// status load stores it.
inline void setRegistrationFlags(quint32 flags)
{
    RegData reg = testsupport::sampleRegistration();
    reg.setExtFlags(flags);
    CashboxStatus status;
    status.setRegData(reg);
    CashboxStatusWrapper::setStatus(status);
}

// The status with its shift open: the shift's number and its opening the hours before now.
inline CashboxStatus withShiftOpen(CashboxStatus status, qint32 cycleNumber, int hoursAgo)
{
    FsFullStatus fs = status.fs();
    FsStatus state = fs.status();
    state.setCycleIsOpen(true);
    fs.setStatus(state);
    CycleStatus cycle;
    cycle.setOpened(true);
    cycle.setCycle(cycleNumber);
    fs.setCycle(cycle);
    fs.setCycleOpenDt(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo));
    status.setFs(fs);
    return status;
}

} // namespace ledgerlytest

#endif // STATUSSUPPORT_H
