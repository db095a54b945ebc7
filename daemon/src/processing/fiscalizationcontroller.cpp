#include "processing/fiscalizationcontroller.h"

#include "fr/frwrapper.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingdatawrapper.h"

#include <QDebug>

namespace {

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

FiscalizationController::FiscalizationController(FsWrapper *fs, ProcessingDataWrapper *data,
                                                 QObject *parent)
    : BaseTaskProcessor(fs, data, parent)
{}

FiscalizationController::~FiscalizationController() = default;

CoreApiConst::ErrorCode FiscalizationController::syncRegData()
{
    if (!fs_ || !data_)
        return CoreApiConst::ErrCoreServiceUnavailable;
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    if (!status.isFiscalized())
        return CoreApiConst::Ok;

    RegData read;
    const fs::RepCode code = fs_->readRegData(quint8(status.lifeTime().regsCount()), read);
    if (code != fs::REP_OK)
        return CoreApiConst::fromRepCode(code);

    const RegData cached = data_->getRegData(false);
    const ModelData model = data_->getModelData();
    const bool sameSerial = read.serial() == model.serial();
    const bool sameFs = read.fsNumber() == cached.fsNumber();
    const bool cachedFsBlank = cached.fsNumber().trimmed().isEmpty();
    const bool valid = read.isValid();
    qWarning().noquote() << "REG DATA SERIAL" << read.serial() << model.serial()
                         << boolText(sameSerial) << "FS" << read.fsNumber() << cached.fsNumber()
                         << boolText(sameFs) << "CACHED FS BLANK" << boolText(cachedFsBlank)
                         << "VALID" << boolText(valid);
    if (sameSerial && (sameFs || cachedFsBlank) && valid) {
        InternalObjectSorage::resetRegData();
        InternalObjectSorage::setRegData(read);
    }
    return CoreApiConst::Ok;
}
