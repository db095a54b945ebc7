// The full storage status of the service tool's build: the first failing command stops the read
// and its code is recorded exactly as it came, 0x128 included, so that the status tab shows
// every failing step.
#include "fr/frwrapper.h"

#include "data/coreapiconst.h"
#include "fs/fsfullstatus.h"

namespace {

void recordServiceError(FsFullStatus &status, fs::RepCode code)
{
    status.setError(CoreApiConst::ErrorCode(code));
}

} // namespace

fs::RepCode FsWrapper::getFullFsStatus(FsFullStatus &status, fs::RegFlags flags,
                                       const RegistrationFlags1290 &flags1290)
{
    return readFullFsStatus(status, flags, flags1290, {recordServiceError, true});
}
