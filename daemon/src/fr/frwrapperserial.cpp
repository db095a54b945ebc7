// The serial number write of the daemon's build: at most 8 characters.
#include "fr/frwrapper.h"

namespace {

const FsRwTimeout SHORT_TIMEOUT{2000, 1000};
const int MAX_SERIAL_SIZE = 8;

} // namespace

fs::RepCode FsWrapper::writeSerial(const QString &serial)
{
    const QString trimmed = serial.trimmed();
    if (!acceptsSerial(trimmed, MAX_SERIAL_SIZE))
        return fs::REP_BAD_SERIAL;
    return command(0x13F, trimmed.toLatin1(), SHORT_TIMEOUT);
}
