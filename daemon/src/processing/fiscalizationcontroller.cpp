/*
 * Has the fiscal storage sign the documents that begin, change or end the register's registration,
 * and keeps the cached registration in step. A signing request passes the state check, gets a row
 * under its id, then goes through start, records, marking of the row, commit, reading back and
 * archiving. Between start and commit a failure cancels the open document; from the commit on the
 * document may be signed, so a failure is settled by what the storage shows, and a lost link
 * leaves the row for the restore. Lasting state sits outside the class, in the rows, the archive
 * and InternalObjectSorage.
 */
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
#include "processing/registrationrecords.h"
#include "utils/inn.h"
#include "utils/logsafe.h"

#include <QDebug>
#include <QElapsedTimer>

#include <memory>

using namespace CoreApiConst;

namespace {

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
    // The base check fills the result itself when it refuses, so its answer goes out unchanged.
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
        // Waiting messages are looked at before the registration: with 2 unsent messages on a
        // register not fiscalised the answer is 32, and 23 comes only once the count is 0.
        if (status.fs().transport().messagesCount() != 0) {
            result = CoreApiResult(ErrFsHasUnsentDocuments);
            return false;
        }
        if (!status.isFiscalized()) {
            result = CoreApiResult(ErrNotFiscalized);
            return false;
        }
    }
    // Tested last, so an open shift or a closing rule is reported ahead of an unprinted document.
    if (status.hasNotPrinted()) {
        result = unfinishedRefusal();
        return false;
    }
    return true;
}

bool FiscalizationController::startFiscalization(const CoreTransaction &task,
                                                 const IncomingReg &reg, CoreApiResult &result)
{
    const fs::RepCode code = fs_->registrationStart(
        quint8(RegistrationRecords::kind(reg)), RegistrationRecords::FFD_1_2, task.printResult());
    if (code == fs::REP_OK)
        return true;
    // This start opened nothing; a document left open before it is settled by the row.
    result = refuseStart(task, codeOf(code), false);
    return false;
}

bool FiscalizationController::sendRegParameters(const IncomingReg &reg, CoreApiResult &result)
{
    const fs::RepCode code =
        fs_->sendDocumentStlv(RegistrationRecords::parameters(reg, data_->getModelData()));
    if (code == fs::REP_OK)
        return true;
    // The start has already opened a document in the storage. Left open, it would make the storage
    // refuse the next start.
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
    // Taken once and handed back through dt before the commit runs, so the document built later
    // carries the signed time, even when the commit reports a failure and is then found made.
    dt = QDateTime::currentDateTime();

    const Inn ownerInn(reg.ownerInn());
    const RegNumber regNumber(reg.regNumber(), model.serial(), reg.ownerInn());
    const quint8 mode = RegistrationRecords::modeByte(reg);
    const quint8 extMode = RegistrationRecords::extModeByte(reg);
    qWarning() << "MODE" << fs::RegFlags(mode) << "EXT MODE" << fs::ExtRegFlags(extMode);
    const Inn ofdInn(reg.ofdInn());
    // Depends on the format version the storage holds before this commit as well as on the
    // request, so it has to be worked out from the status read above.
    const std::optional<quint32> reasons =
        RegistrationRecords::commitReasons(reg, status.currentFfd());

    const fs::RepCode code =
        fs_->registrationCommit(dt, ownerInn, regNumber, quint8(reg.taxes()), mode, extMode, ofdInn,
                                docNumber, fiscalCode, reasons);
    if (code == fs::REP_OK)
        return true;
    // No cancel here, unlike in sendRegParameters: an error from the commit does not prove that
    // nothing was signed. The caller asks the storage first.
    result = CoreApiResult(codeOf(code));
    return false;
}

bool FiscalizationController::validateRequest(const IncomingReg &reg, const FsFullStatus &status,
                                              bool reloadReg, CoreApiResult &result)
{
    RegDataValidator validator;
    validator.setFs(status);
    validator.setModel(data_->getModelData());
    validator.setOldReg(data_->getRegData(reloadReg));
    // The request is judged against the status, model and previous registration set above, so all
    // three must be in place before this call.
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
    // Nothing has gone to the storage yet, so a refusal here needs no cancel. The row expects the
    // document after the last one: a lastFd of 41 makes it wait for 42.
    if (!scope.initDocument())
        return scope.errorResult();

    if (!startFiscalization(task, reg, result))
        return result;
    logStep("FISCALIZATION STARTED ", timer);

    if (!sendRegParameters(reg, result))
        return result;
    logStep("PARAMETRES SENDED ", timer);

    // The row is marked before the commit, so that a link lost from then on leaves a trace for the
    // restore to compare with the storage. If the mark fails, nothing may be signed, and the open
    // document is cancelled.
    if (!scope.startFs()) {
        fs_->cancelDocument();
        return scope.errorResult();
    }
    qint32 docNumber = 0;
    quint32 fiscalCode = 0;
    QDateTime dt;
    if (!commitFiscalization(reg, result, docNumber, fiscalCode, dt)) {
        // Made means that the storage holds the document although the commit reported an error.
        // The request then goes on with the number and fiscal code found there. The old error
        // stays in result but reaches no answer, since the final one is built from readCode.
        const CommitCheck failed =
            settleFailedCommit(task, result.result(), scope, status.serial());
        if (failed.outcome != CommitCheck::Made)
            return failed.refusal(result.result());
        docNumber = failed.docNumber;
        fiscalCode = failed.fiscalCode;
    }
    logStep("FISCALIZATION FINISHED ", timer);
    qWarning().noquote() << docNumber << fiscalCode << dt.toString(Qt::ISODate);

    quint16 docType = 0;
    Tlv::Stlv tlvs;
    // Three ways on from here: Ok builds the document from the storage's records, a lost link
    // stops with the row unfinished, and any other code builds it from the request, because it is
    // signed either way.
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
        // The storage's own type decides the class here; the branch below has no type to go by and
        // asks the request.
        if (docType == REGISTRATION_DOC_TYPE)
            doc = std::make_unique<RegDoc>(this);
        else
            doc = std::make_unique<ReRegDoc>(this);
        doc->parseTlvList(tlvs, false);
        // Set after the parse, so the commit's code, time and number stand whatever the parse put
        // there.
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
        // The request supplies the registration's fields, while the serial and the software
        // version come from the register's model data.
        CoreRegData params(reg);
        params.setSerial(model.serial());
        // The same version that startFiscalization opened the document with.
        params.setFsFfd(RegistrationRecords::FFD_1_2);
        params.setCashboxFfd(RegistrationRecords::FFD_1_2);
        params.setFfd(RegistrationRecords::FFD_1_2);
        params.setRegisteredWithVersion(model.version());
        doc->setCoreRegData(params);
    }
    doc->setTransactionIds(task);
    logStep("DOC CREATING FINISHED ", timer);

    const RegData regData = doc->regData();
    // Archives are kept by registration number, and this registration may have brought a new one,
    // so its database must be ready before recordAndSave writes to it.
    DocsDBDbInitializer::initializeDatabase(regData.regNumber());
    recordAndSave(scope, *doc, task, readCode, regData);
    const QVariantMap map = mapOf(*doc, task.toExt());

    // From here the new registration replaces the cached one, and the status read before the
    // commit is dropped, so later requests are not checked against the register's former state.
    InternalObjectSorage::setRegData(regData);
    InternalObjectSorage::resetFsFullStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    data_->reloadOfd();
    const OfdSettings ofd = InternalObjectSorage::getOfdSettings();
    // Settings that are not valid are not written, which leaves the stored ones as they were.
    if (ofd.isValid()) {
        CoreConfigDB db;
        db.saveCurrentOfd(ofd, false);
    }
    data_->getCashboxStatus();
    logStep("FISCALIZATION FINISHED ", timer);

    doc.reset();
    // A code other than Ok does not mean that the registration failed: it tells of the reading
    // back, and the map still describes the signed document.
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
    // The internal form is stored whatever this request asked for, because a repeat may ask for
    // the other one; FrWorkingThread converts the stored map for each repeat.
    scope.update(qint32(doc.docNumber()), doc.toMap(), printable);
    // When archiving fails the row stays unfinished, so the document is not taken for settled.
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
    // Passes false where fiscalize passes true: the preview signs nothing, so the cached
    // registration is enough to compare with.
    if (!validateRequest(reg, data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING),
                         false, result))
        return result;

    // Built from the request and not from the cached registration, so the printout shows the
    // values being asked for.
    const PrintDocumentFormatter formatter(RegData(CoreRegData(reg)), this);
    const TextPrinterDocument printout =
        formatter.regReportPreprint(reg, data_->getCashboxStatus());
    const int code = printDocument(printout);
    // The code is the printing's outcome, and the map is the request's own data given back, since
    // no document was made.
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

    // Read before the closing, because the records sent, the commit's registration number and the
    // archived document all rely on this one copy.
    const RegData regData = data_->getRegData(false);
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    const QDateTime dt = QDateTime::currentDateTime();

    // Kept under its id as every document: a repeat answers this one and signs nothing.
    DocWatcherScope scope(data_->printDocWatcher(), task, qint32(status.status().lastFd() + 1));
    if (!scope.initDocument())
        return scope.errorResult();

    fs::RepCode code = fs_->fsCloseStart(task.printResult());
    if (code != fs::REP_OK)
        return refuseStart(task, codeOf(code), false);
    code = fs_->sendDocumentStlv(incoming.toTlv(regData));
    if (code != fs::REP_OK) {
        fs_->cancelDocument();
        return CoreApiResult(codeOf(code));
    }

    const RegNumber regNumber(regData.regNumber().trimmed(), data_->getModelData().serial(),
                              regData.ownerInn());
    // The same order as in fiscalize: the row is marked first, then the storage signs, and a
    // failed mark cancels the open document.
    if (!scope.startFs()) {
        fs_->cancelDocument();
        return scope.errorResult();
    }
    qint32 docNumber = 0;
    quint32 fiscalCode = 0;
    code = fs_->fsCloseCommit(dt, regNumber, docNumber, fiscalCode);
    if (code != fs::REP_OK) {
        // The serial comes from the status read before the closing began, so the check can tell
        // whether the same storage is still answering.
        const CommitCheck failed = settleFailedCommit(task, codeOf(code), scope, status.serial());
        if (failed.outcome != CommitCheck::Made)
            return failed.refusal(codeOf(code));
        docNumber = failed.docNumber;
        fiscalCode = failed.fiscalCode;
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
        // Without the storage's records the request supplies the fields, and the number, time,
        // fiscal code and storage serial are added from the commit and the earlier status.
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
    // Closing changes the storage's state, so the status is read again before the next request is
    // checked against it.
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
    // The count serves as the number of the registration to read: after 3 registrations it asks
    // for the third, the latest.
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
    // The serial must match, the data must be complete, and the storage number must equal the
    // cached one unless that is blank. With A cached and B read, the cache stays as it is; with
    // nothing but spaces cached, B is taken.
    if (sameSerial && (sameFs || cachedFsBlank) && valid) {
        InternalObjectSorage::resetRegData();
        InternalObjectSorage::setRegData(read);
    }
    // Also the answer when the registration read was not taken over; only the log line above tells
    // the two apart.
    return CoreApiConst::Ok;
}
