// The serial number write of the daemon's build: at most 8 characters.
#include "fr/frwrapper.h"

fs::RepCode FsWrapper::writeSerial(const QString &serial)
{
    return writeSerialOfSize(serial, 8);
}
