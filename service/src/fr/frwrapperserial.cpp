// The serial number write of the service tool's build: at most 20 characters.
#include "fr/frwrapper.h"

fs::RepCode FsWrapper::writeSerial(const QString &serial)
{
    return writeSerialOfSize(serial, 20);
}
