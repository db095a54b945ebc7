// The full storage status of the daemon's build: a failing no-cash reply (0x128) is recorded
// as 80, every other code as itself. The version, release, shift dates and register serial
// reads are not recorded: the daemon caches the summary and keeps serving with what it read.
#include "fr/frwrapper.h"

#include "fs/fsfullstatus.h"

namespace {

void recordDaemonError(FsFullStatus &status, fs::RepCode code)
{
    status.setError(code);
}

} // namespace

fs::RepCode FsWrapper::getFullFsStatus(FsFullStatus &status, fs::RegFlags flags,
                                       const RegistrationFlags1290 &flags1290)
{
    return readFullFsStatus(status, flags, flags1290, {recordDaemonError, false});
}
