// The model read; the record it fills is the build's own ModelData.
#include "fr/frwrapper.h"

#include "data/modeldata.h"

namespace {

const FsRwTimeout SHORT_TIMEOUT{2000, 1000};

} // namespace

fs::RepCode FsWrapper::readModelData(ModelData &model)
{
    model = ModelData();
    FsRep rep;
    const fs::RepCode code = command(0x131, QByteArray(), rep, SHORT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    ModelData parsed;
    if (!parsed.parseDeviceData(rep.data()))
        return fs::REP_BAD_MODEL;
    model = parsed;
    return code;
}
