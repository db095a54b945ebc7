#ifndef STATUSSUPPORT_H
#define STATUSSUPPORT_H

#include "data/cashboxstatus.h"
#include "tests/testsupport.h"
#include "wrappers/cashboxstatuswrapper.h"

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

} // namespace ledgerlytest

#endif // STATUSSUPPORT_H
