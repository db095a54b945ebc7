#ifndef LEDGERLYDAEMON_H
#define LEDGERLYDAEMON_H

#include "client/tests/support/clienttestsupport.h"
#include "tests/harness/daemonfixture.h"

#include <memory>

// The daemon of the cashier program's handler tests. Header-only, included as
// "support/ledgerlydaemon.h".
namespace ledgerlytest {

// The daemon on the registered seed with shift 1 open, and the program's connection settings
// pointing at it. False with the fixture's error.
inline bool startRegisteredDaemon(std::unique_ptr<DaemonFixture> &fx)
{
    DaemonFixture::Options options;
    options.fiscalised = true;
    options.cycleOpen = true;
    fx = std::make_unique<DaemonFixture>();
    if (!fx->prepare(options) || !fx->start())
        return false;
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx->port());
    return true;
}

} // namespace ledgerlytest

#endif // LEDGERLYDAEMON_H
