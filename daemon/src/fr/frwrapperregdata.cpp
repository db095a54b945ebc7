// The registration data read of the daemon's build: through its registration document.
#include "fr/frwrapper.h"

#include "data/regdata.h"
#include "docs/regdoc.h"
#include "utils/loghelpers.h"

#include <QDebug>

fs::RepCode FsWrapper::readRegData(quint8 regNumber, RegData &data)
{
    Tlv::Stlv tlvs;
    const fs::RepCode code = readRegParams(regNumber, tlvs, false);
    if (code != fs::REP_OK)
        return code;
    RegDoc doc;
    doc.parseTlvList(tlvs, false);
    qWarning().noquote() << "Registration data of" << tlvs.size() << "records"
                         << logvariant(doc.toMap());
    data = doc.regData();
    return code;
}
