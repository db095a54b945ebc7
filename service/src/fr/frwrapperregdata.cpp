// The registration data read of the service tool's build: the records straight into RegData.
#include "fr/frwrapper.h"

#include "data/regdata.h"

fs::RepCode FsWrapper::readRegData(quint8 regNumber, RegData &data)
{
    Tlv::Stlv tlvs;
    const fs::RepCode code = readRegParams(regNumber, tlvs, false);
    if (code != fs::REP_OK)
        return code;
    data.parseTlvList(tlvs, true);
    return code;
}
