#include "processing/fiscalizationcontroller.h"

#include "cfg/coreconfigdb.h"
#include "data/coreregdata.h"
#include "data/modeldata.h"
#include "data/regnumber.h"
#include "db/docsdb.h"
#include "docs/fsclosedoc.h"
#include "docs/regdatavalidator.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "fr/frwrapper.h"
#include "print/printdocumentformatter.h"
#include "print/textprinterdocument.h"
#include "processing/docwatcherscope.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingdatawrapper.h"
#include "utils/inn.h"
#include "utils/logsafe.h"

#include <QDebug>
#include <QElapsedTimer>

#include <memory>

using namespace CoreApiConst;

namespace {

constexpr quint16 TAG_ADDRESS = 1009;
constexpr quint16 TAG_SERIAL = 1013;
constexpr quint16 TAG_CASHIER = 1021;
constexpr quint16 TAG_CASHIER_INN = 1203;
constexpr quint16 TAG_BOX_ID = 1036;
constexpr quint16 TAG_OFD_NAME = 1046;
constexpr quint16 TAG_FTS_SITE = 1060;
constexpr quint16 TAG_EMAIL = 1117;
constexpr quint16 TAG_OWNER_NAME = 1048;
constexpr quint16 TAG_PLACE = 1187;
constexpr quint16 TAG_VERSION = 1188;
constexpr quint16 TAG_FFD = 1189;
constexpr quint16 TAG_ADDITIONAL_PARAM = 1274;
constexpr quint16 TAG_ADDITIONAL_PARAM_DATA = 1275;

// The registration document's type as the storage reports it.
constexpr quint16 REGISTRATION_DOC_TYPE = 1;

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

ErrorCode codeOf(fs::RepCode code)
{
    return fromRepCode(code);
}

// One step of the registration, with the milliseconds since it began.
void logStep(const char *label, const QElapsedTimer &timer)
{
    qWarning().noquote().nospace() << label << timer.elapsed();
}

QVariantMap mapOf(const BaseDoc &doc, bool toExt)
{
    return toExt ? doc.toExternalMap() : doc.toMap();
}

} // namespace

FiscalizationController::FiscalizationController(FsWrapper *fs, ProcessingDataWrapper *data,
                                                 QObject *parent)
    : BaseTaskProcessor(fs, data, parent)
{}

FiscalizationController::~FiscalizationController() = default;

bool FiscalizationController::checkState(const CoreTransaction &task, CoreApiResult &result)
{
    if (!BaseTaskProcessor::checkState(task, result))
        return false;
    if (!data_) {
        result = CoreApiResult(ErrCoreServiceUnavailable);
        return false;
    }
    const CashboxStatus status = data_->getCashboxStatus();
    if (status.isFiscalized() && status.cycleIsOpen()) {
        result = CoreApiResult(ErrCycleAlreadyOpen);
        return false;
    }
    if (task.operation() == OpCloseFs) {
        if (status.fs().transport().messagesCount() != 0) {
            result = CoreApiResult(ErrFsHasUnsentDocuments);
            return false;
        }
        if (!status.isFiscalized()) {
            result = CoreApiResult(ErrNotFiscalized);
            return false;
        }
    }
    if (status.hasNotPrinted()) {
        result = unfinishedRefusal();
        return false;
    }
    return true;
}

FiscalizationController::RegistrationKind
FiscalizationController::registrationKind(const IncomingReg &reg)
{
    if (reg.isRegistration())
        return KindRegistration;
    if (reg.isFsChange())
        return KindFsChange;
    return KindReRegistration;
}

quint8 FiscalizationController::modeByte(const IncomingReg &reg)
{
    const RegistrationFlags1290 &ext = reg.extFlags();
    fs::RegFlags flags;
    flags.setFlag(fs::RegFlag::Encryption, reg.getEncriptionMode());
    flags.setFlag(fs::RegFlag::Offline, reg.getOfflineMode());
    flags.setFlag(fs::RegFlag::Automatic, reg.getAutoMode());
    flags.setFlag(fs::RegFlag::ServicesOnly, ext.getServicesOnly());
    flags.setFlag(fs::RegFlag::FosaCashbox, ext.getFosaCashbox());
    flags.setFlag(fs::RegFlag::InternetOnly, ext.getInternetOnly());
    flags.setFlag(fs::RegFlag::Restaurant, ext.getRestaurant());
    flags.setFlag(fs::RegFlag::Wholesale, ext.getWholesale());
    return quint8(flags.toInt());
}

quint8 FiscalizationController::extModeByte(const IncomingReg &reg)
{
    const RegistrationFlags1290 &ext = reg.extFlags();
    fs::ExtRegFlags flags;
    flags.setFlag(fs::ExtRegFlag::ExcisableProducts, ext.getExcisableProducts());
    flags.setFlag(fs::ExtRegFlag::GamesCashbox, ext.getGamesCashbox());
    flags.setFlag(fs::ExtRegFlag::LotteryCashbox, ext.getLotteryCashbox());
    // A printer in a vending machine counts only for a register in automatic mode.
    flags.setFlag(fs::ExtRegFlag::ExternalPrinter, reg.getAutoMode() && ext.getExternalPrinter());
    flags.setFlag(fs::ExtRegFlag::LabledProducts, ext.getLabledProducts());
    flags.setFlag(fs::ExtRegFlag::Pawnshop, ext.getPawnshop());
    flags.setFlag(fs::ExtRegFlag::Insurance, ext.getInsurance());
    flags.setFlag(fs::ExtRegFlag::AutoCashboxForLabled, ext.getAutoCashboxForLabled());
    return quint8(flags.toInt());
}

Tlv::Stlv FiscalizationController::regParameters(const IncomingReg &reg, const ModelData &model)
{
    Tlv::Stlv list;
    list.append(Tlv::fromString(TAG_ADDRESS, reg.address()));
    list.append(Tlv::fromString(TAG_SERIAL, model.serial()));
    if (!reg.getAutoMode() || !reg.cashier().isEmpty()) {
        list.append(Tlv::fromString(TAG_CASHIER, reg.cashier()));
        const Inn cashierInn(reg.cashierInn());
        if (cashierInn.isValid(false))
            list.append(Tlv::fromInn(TAG_CASHIER_INN, cashierInn));
    }
    if (reg.getAutoMode() && !reg.boxId().isEmpty())
        list.append(Tlv::fromString(TAG_BOX_ID, reg.boxId()));
    if (!reg.getOfflineMode()) {
        list.append(Tlv::fromString(TAG_OFD_NAME, reg.ofdName()));
        list.append(Tlv::fromString(TAG_FTS_SITE, reg.ftsSite()));
        list.append(Tlv::fromString(TAG_EMAIL, reg.email()));
    }
    list.append(Tlv::fromString(TAG_OWNER_NAME, reg.ownerName()));
    list.append(Tlv::fromString(TAG_PLACE, reg.place()));
    list.append(Tlv::fromString(TAG_VERSION, model.version()));
    list.append(Tlv::fromUInt8(TAG_FFD, FFD_1_2));
    if (!reg.additionalParam().isEmpty())
        list.append(Tlv::fromString(TAG_ADDITIONAL_PARAM, reg.additionalParam()));
    if (!reg.additionalParamData().isEmpty())
        list.append(Tlv::fromBytes(TAG_ADDITIONAL_PARAM_DATA, reg.additionalParamData()));
    return list;
}

std::optional<quint32> FiscalizationController::commitReasons(const IncomingReg &reg,
                                                              quint8 currentFfd)
{
    if (reg.isRegistration())
        return std::nullopt;
    quint32 reasons = reg.reasons().toInt();
    if (reg.isReRegistrationWithoutFsChange() && currentFfd != FFD_1_2)
        reasons |= FFD_UPGRADE_REASONS;
    return reasons;
}

bool FiscalizationController::signsSame(const QVariantMap &first, const QVariantMap &repeat,
                                        const RegData &)
{
    const IncomingReg a(first);
    const IncomingReg b(repeat);
    const ModelData model;
    // The reasons as the commit would send them on the same storage.
    return registrationKind(a) == registrationKind(b)
           && regParameters(a, model) == regParameters(b, model) && modeByte(a) == modeByte(b)
           && extModeByte(a) == extModeByte(b) && a.taxes() == b.taxes()
           && a.ownerInn() == b.ownerInn() && a.regNumber() == b.regNumber()
           && a.ofdInn() == b.ofdInn() && commitReasons(a, FFD_1_2) == commitReasons(b, FFD_1_2);
}

bool FiscalizationController::startFiscalization(const IncomingReg &reg, bool print,
                                                 CoreApiResult &result)
{
    const fs::RepCode code = fs_->registrationStart(quint8(registrationKind(reg)), FFD_1_2, print);
    if (code == fs::REP_OK)
        return true;
    // Nothing was opened, so there is nothing to cancel.
    result = CoreApiResult(codeOf(code));
    return false;
}

bool FiscalizationController::sendRegParameters(const IncomingReg &reg, CoreApiResult &result)
{
    const fs::RepCode code = fs_->sendDocumentStlv(regParameters(reg, data_->getModelData()));
    if (code == fs::REP_OK)
        return true;
    fs_->cancelDocument();
    result = CoreApiResult(codeOf(code));
    return false;
}

bool FiscalizationController::commitFiscalization(const IncomingReg &reg, CoreApiResult &result,
                                                  qint32 &docNumber, quint32 &fiscalCode,
                                                  QDateTime &dt)
{
    const ModelData model = data_->getModelData();
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    dt = QDateTime::currentDateTime();

    const Inn ownerInn(reg.ownerInn());
    const RegNumber regNumber(reg.regNumber(), model.serial(), reg.ownerInn());
    const quint8 mode = modeByte(reg);
    const quint8 extMode = extModeByte(reg);
    qWarning() << "MODE" << fs::RegFlags(mode) << "EXT MODE" << fs::ExtRegFlags(extMode);
    const Inn ofdInn(reg.ofdInn());
    const std::optional<quint32> reasons = commitReasons(reg, status.currentFfd());

    const fs::RepCode code =
        fs_->registrationCommit(dt, ownerInn, regNumber, quint8(reg.taxes()), mode, extMode, ofdInn,
                                docNumber, fiscalCode, reasons);
    if (code == fs::REP_OK)
        return true;
    result = CoreApiResult(codeOf(code));
    fs_->cancelDocument();
    return false;
}

bool FiscalizationController::validateRequest(const IncomingReg &reg, const FsFullStatus &status,
                                              bool reloadReg, CoreApiResult &result)
{
    RegDataValidator validator;
    validator.setFs(status);
    validator.setModel(data_->getModelData());
    validator.setOldReg(data_->getRegData(reloadReg));
    if (validator.validate(reg))
        return true;
    result = CoreApiResult(validator.lastError(), validator.lastErrorMsg());
    return false;
}

CoreApiResult FiscalizationController::fiscalize(const CoreTransaction &task)
{
    QElapsedTimer timer;
    timer.start();
    CoreApiResult result;
    if (!fs_ || !data_)
        return CoreApiResult(ErrCoreServiceUnavailable);

    if (!checkState(task, result))
        return result;
    logStep("CHECK STATE FININSHED ", timer);

    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    const ModelData model = data_->getModelData();
    const IncomingReg reg(task.params());
    if (!validateRequest(reg, status, true, result))
        return result;
    logStep("VALIDATION FININSHED ", timer);

    // Kept under its id as every document: a repeat answers this one and signs nothing.
    DocWatcherScope scope(data_->printDocWatcher(), task, qint32(status.status().lastFd() + 1));
    if (!scope.initDocument())
        return scope.errorResult();

    if (!startFiscalization(reg, task.printResult(), result))
        return result;
    logStep("FISCALIZATION STARTED ", timer);

    if (!sendRegParameters(reg, result))
        return result;
    logStep("PARAMETRES SENDED ", timer);

    if (!scope.startFs()) {
        fs_->cancelDocument();
        return scope.errorResult();
    }
    qint32 docNumber = 0;
    quint32 fiscalCode = 0;
    QDateTime dt;
    if (!commitFiscalization(reg, result, docNumber, fiscalCode, dt)) {
        settleFailedClose(result.result(), scope, status.serial(), true);
        return result;
    }
    logStep("FISCALIZATION FINISHED ", timer);
    qWarning().noquote() << docNumber << fiscalCode << dt.toString(Qt::ISODate);

    quint16 docType = 0;
    Tlv::Stlv tlvs;
    const ErrorCode readCode = codeOf(fs_->readTlvDoc(quint32(docNumber), docType, tlvs));
    logStep("TLV READING FINISHED ", timer);
    if (readCode == ErrNoLink) {
        // Signed, and not read back: the row waits as sent, and the restore on this storage
        // reads the document before it answers it.
        qCritical().noquote() << "REGISTRATION MADE" << docNumber << "LINK LOST BEFORE IT WAS READ";
        return CoreApiResult(ErrNoLink);
    }

    std::unique_ptr<BaseRegDoc> doc;
    if (readCode == Ok) {
        if (docType == REGISTRATION_DOC_TYPE)
            doc = std::make_unique<RegDoc>(this);
        else
            doc = std::make_unique<ReRegDoc>(this);
        doc->parseTlvList(tlvs, false);
        doc->setFiscalCode(fiscalCode);
        doc->setDt(dt);
        doc->setDocNumber(quint32(docNumber));
    } else {
        // The document is in the storage: it is answered from the request and the commit.
        qWarning().noquote() << CoreApiResult(readCode).descr();
        if (reg.isRegistration())
            doc = std::make_unique<RegDoc>(this);
        else
            doc = std::make_unique<ReRegDoc>(this);
        doc->setDt(dt);
        doc->setDocNumber(quint32(docNumber));
        doc->setFiscalCode(fiscalCode);
        doc->setFsNumber(status.serial());
        CoreRegData params(reg);
        params.setSerial(model.serial());
        params.setFsFfd(FFD_1_2);
        params.setCashboxFfd(FFD_1_2);
        params.setFfd(FFD_1_2);
        params.setRegisteredWithVersion(model.version());
        doc->setCoreRegData(params);
    }
    doc->setTransactionIds(task);
    logStep("DOC CREATING FINISHED ", timer);

    const RegData regData = doc->regData();
    DocsDBDbInitializer::initializeDatabase(regData.regNumber());
    recordAndSave(scope, *doc, task, readCode, regData);
    const QVariantMap map = mapOf(*doc, task.toExt());

    InternalObjectSorage::setRegData(regData);
    InternalObjectSorage::resetFsFullStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    data_->reloadOfd();
    const OfdSettings ofd = InternalObjectSorage::getOfdSettings();
    if (ofd.isValid()) {
        CoreConfigDB db;
        db.saveCurrentOfd(ofd, false);
    }
    data_->getCashboxStatus();
    logStep("FISCALIZATION FINISHED ", timer);

    doc.reset();
    return CoreApiResult(readCode, QString(), map);
}

void FiscalizationController::recordAndSave(DocWatcherScope &scope, BaseDoc &doc,
                                            const CoreTransaction &task, ErrorCode readCode,
                                            const RegData &regData)
{
    // As for the shift's documents: the internal map in the row, finished once archived.
    TextPrinterDocument printable;
    {
        const PrintDocumentFormatter formatter(regData, this);
        printable = formatter.formatDocument(&doc, true, false);
    }
    scope.update(qint32(doc.docNumber()), doc.toMap(), printable);
    if (data_->saveDocument(&doc, task))
        scope.finalize(readCode);
}

CoreApiResult FiscalizationController::preprint(const CoreTransaction &task)
{
    CoreApiResult result;
    if (!fs_ || !data_)
        return CoreApiResult(ErrCoreServiceUnavailable);
    if (!checkState(task, result))
        return result;

    const IncomingReg reg(task.params());
    if (!validateRequest(reg, data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING),
                         false, result))
        return result;

    const PrintDocumentFormatter formatter(RegData(CoreRegData(reg)), this);
    const TextPrinterDocument printout =
        formatter.regReportPreprint(reg, data_->getCashboxStatus());
    const int code = printDocument(printout);
    return CoreApiResult(ErrorCode(code), QString(),
                         task.toExt() ? reg.toExternalMap() : reg.toMap());
}

CoreApiResult FiscalizationController::closefs(const CoreTransaction &task)
{
    CoreApiResult result;
    if (!fs_ || !data_)
        return CoreApiResult(ErrCoreServiceUnavailable);
    if (!checkState(task, result))
        return result;

    const FsCloseIncoming incoming(task.params());
    qWarning().noquote() << logSafe(task.params()) << logSafe(incoming.toMap());

    const RegData regData = data_->getRegData(false);
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    const QDateTime dt = QDateTime::currentDateTime();

    // Kept under its id as every document: a repeat answers this one and signs nothing.
    DocWatcherScope scope(data_->printDocWatcher(), task, qint32(status.status().lastFd() + 1));
    if (!scope.initDocument())
        return scope.errorResult();

    fs::RepCode code = fs_->fsCloseStart(task.printResult());
    if (code != fs::REP_OK)
        return CoreApiResult(codeOf(code));
    code = fs_->sendDocumentStlv(incoming.toTlv(regData));
    if (code != fs::REP_OK) {
        fs_->cancelDocument();
        return CoreApiResult(codeOf(code));
    }

    const RegNumber regNumber(regData.regNumber().trimmed(), data_->getModelData().serial(),
                              regData.ownerInn());
    if (!scope.startFs()) {
        fs_->cancelDocument();
        return scope.errorResult();
    }
    qint32 docNumber = 0;
    quint32 fiscalCode = 0;
    code = fs_->fsCloseCommit(dt, regNumber, docNumber, fiscalCode);
    if (code != fs::REP_OK) {
        settleFailedClose(codeOf(code), scope, status.serial());
        return CoreApiResult(codeOf(code));
    }

    qWarning().noquote() << "FS CLOSED" << docNumber << fiscalCode;
    quint16 docType = 0;
    Tlv::Stlv tlvs;
    const ErrorCode readCode = codeOf(fs_->readTlvDoc(quint32(docNumber), docType, tlvs));
    if (readCode == ErrNoLink) {
        // Signed, and not read back: the row waits as sent for the restore on this storage.
        qCritical().noquote() << "FS CLOSE MADE" << docNumber << "LINK LOST BEFORE IT WAS READ";
        return CoreApiResult(ErrNoLink);
    }
    FsCloseDoc doc;
    qWarning().noquote() << "FS CLOSE DOC" << docNumber << fiscalCode << docType;
    if (readCode == Ok) {
        doc.parseTlvList(tlvs, false);
        doc.setFiscalCode(fiscalCode);
        doc.setDt(dt);
        doc.setDocNumber(quint32(docNumber));
        doc.parseFromIncoming(incoming, true);
    } else {
        qWarning().noquote() << CoreApiResult(readCode).descr();
        doc.parseFromIncoming(incoming, true);
        doc.setDt(dt);
        doc.setDocNumber(quint32(docNumber));
        doc.setFiscalCode(fiscalCode);
        doc.setFsNumber(status.serial());
    }
    doc.setRegData(regData, false);
    doc.setTransactionIds(task);

    recordAndSave(scope, doc, task, readCode, regData);
    const QVariantMap map = mapOf(doc, task.toExt());
    qWarning().noquote() << logSafe(map);
    data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    return CoreApiResult(readCode, QString(), map);
}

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
