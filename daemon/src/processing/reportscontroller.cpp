/*
 * Reads documents, operator tickets and registrations back from the fiscal storage and answers
 * them as maps, printing them on request. A request first goes through checkState(), which refuses
 * numbers outside the archive. Some reads take a finished report from the storage; others create a
 * document object, fill it from records or registration parameters and pass it to rebuiltAnswer(),
 * which completes, prints, converts and releases it. Reading a registration tries the records
 * first if it is recent enough, and falls back to the parameters.
 */
#include "processing/reportscontroller.h"

#include "data/regdata.h"
#include "db/basedocdbsaver.h"
#include "docs/basedoc.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "fr/frwrapper.h"
#include "fs/fsarchivereportbase.h"
#include "fs/fsfullstatus.h"
#include "print/printdocumentformatter.h"
#include "processing/processingdatawrapper.h"
#include "utils/loghelpers.h"

#include <QDebug>

using namespace CoreApiConst;

namespace {

// A registration older than this many days is no longer read back through its records.
constexpr qint64 TLV_MAX_AGE_DAYS = 29;

} // namespace

const QString ReportsController::KEY_FD = QStringLiteral("fd");
const QString ReportsController::KEY_NUMBER = QStringLiteral("number");
const QString ReportsController::KEY_EXTERNAL_ID = QStringLiteral("externalId");

ReportsController::ReportsController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent)
    : BaseTaskProcessor(fs, data, parent)
{}

ReportsController::~ReportsController() = default;

qint64 ReportsController::integerParam(const QVariantMap &params, const QString &key)
{
    bool ok = false;
    const qint64 value = params.value(key).toLongLong(&ok);
    // A missing value and one that is not a number both become 0, which document reads refuse as
    // "no number given" and registration reads take as a request for the latest.
    return ok ? value : 0;
}

qint64 ReportsController::documentNumber(const QVariantMap &params)
{
    // The choice goes by which key is present, not by whether its value is usable: with fd "x" and
    // number 7 the result is 0, not 7.
    if (params.contains(KEY_FD))
        return integerParam(params, KEY_FD);
    if (params.contains(KEY_NUMBER))
        return integerParam(params, KEY_NUMBER);
    return 0;
}

qint64 ReportsController::registrationNumber(const QVariantMap &params)
{
    return integerParam(params, KEY_NUMBER);
}

// Logs the storage error and converts it in one step, so that callers can return it directly.
ErrorCode ReportsController::failure(const char *what, fs::RepCode code)
{
    qWarning().noquote() << what << "FAILED" << CoreApiResult::errorText(code);
    return fromRepCode(code);
}

// On false, result holds the answer to send. The pointers are tested before the status is read,
// because that read goes through data_.
bool ReportsController::checkState(const CoreTransaction &task, CoreApiResult &result)
{
    if (!BaseTaskProcessor::checkState(task, result))
        return false;
    if (!data_ || !fs_) {
        result = CoreApiResult(ErrCoreServiceUnavailable);
        return false;
    }
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    if (!status.isFiscalized()) {
        result = CoreApiResult(ErrNotFiscalized);
        return false;
    }
    switch (task.operation()) {
    case OpFindFsDocument:
    case OpFindOfdTicket:
    case OpTlvDocument: {
        // A negative number wraps to a large one and so counts as beyond the archive.
        const quint32 number = quint32(documentNumber(task.params()));
        qWarning().noquote() << "CHECK DOCUMENT" << number << logvariant(task.toLogMap());
        if (number == 0) {
            result = CoreApiResult(ErrBadFiscalDocument, tr("Не указан номер документа"));
            return false;
        }
        if (number > status.status().lastFd()) {
            result = CoreApiResult(ErrBadFiscalDocument, tr("В ФН нет такого документа"));
            return false;
        }
        return true;
    }
    case OpRegArchiveDocument:
    case OpRegArchiveTlvDocument: {
        const qint64 number = registrationNumber(task.params());
        qWarning().noquote() << "CHECK REGISTRATION" << number << logvariant(task.toLogMap());
        // The storage takes the number as one byte: a negative one would name another
        // registration. 0 asks for the latest.
        if (number < 0 || number > status.lifeTime().regsCount()) {
            result = CoreApiResult(ErrFsBadTag, tr("В ФН не было столько перерегистраций"));
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

// The common start of the reads by document number. It returns false with result ready to send, or
// true with a number that is not 0.
bool ReportsController::beginDocumentRead(const CoreTransaction &task, const char *what,
                                          qint32 &number, CoreApiResult &result)
{
    if (!checkState(task, result))
        return false;
    number = qint32(documentNumber(task.params()));
    qWarning().noquote() << what << number << logvariant(task.toLogMap());
    // checkState() looks at the document number only for the operations listed in its switch, so
    // zero is tested again here for a task that carries another operation.
    if (number == 0) {
        result = CoreApiResult(ErrBadFiscalDocument, tr("Не указан номер документа"));
        return false;
    }
    return true;
}

QStringList ReportsController::archiveHeader()
{
    const RegData reg = data_->getRegData(false);
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    QStringList lines;
    lines << reg.ownerName() << reg.address();
    if (!reg.place().isEmpty())
        lines << tr("МЕСТО РАСЧЕТОВ %1").arg(reg.place());
    // QString::arg() replaces the lowest-numbered marker present, so the strings with %2 or %3 are
    // filled by their single argument as well.
    lines << tr("ЗН ККТ\t%1").arg(reg.serial()) << tr("РНМ ККТ\t%2").arg(reg.regNumber())
          << tr("ФН\t%3").arg(status.serial()) << tr("ИНН\t%1").arg(reg.ownerInn());
    return lines;
}

CoreApiResult ReportsController::findOfdTicket(const CoreTransaction &task)
{
    CoreApiResult result;
    qint32 number = 0;
    if (!beginDocumentRead(task, "OFD TICKET", number, result))
        return result;

    QSharedPointer<OfdTicketInfo> ticket;
    const fs::RepCode code = fs_->getOfdTicket(number, ticket, task.printResult());
    if (code != fs::REP_OK)
        return CoreApiResult(failure("OFD TICKET", code));
    // A good reply code does not by itself mean there is a ticket, so the pointer is tested before
    // it is used.
    if (!ticket)
        return CoreApiResult(ErrFsUndefined);
    return CoreApiResult(Ok, QString(), ticket->toMap());
}

CoreApiResult ReportsController::findFsDocument(const CoreTransaction &task)
{
    CoreApiResult result;
    qint32 number = 0;
    if (!beginDocumentRead(task, "FIND DOCUMENT", number, result))
        return result;

    PFsArchiveReportBase doc;
    const fs::RepCode code = fs_->findDocument(number, doc, archiveHeader(), task.printResult());
    if (code != fs::REP_OK)
        return CoreApiResult(failure("FIND DOCUMENT", code));
    if (!doc)
        return CoreApiResult(ErrFsUndefined);

    // The code and the map are separate here: if the ticket cannot be read, the answer has the
    // ticket's error code together with the full document, just without the ticket's sign.
    ErrorCode answer = Ok;
    if (doc->hasTicket()) {
        // The receipt is only read here, never printed; without it the document still goes.
        QSharedPointer<OfdTicketInfo> ticket;
        const fs::RepCode ticketCode = fs_->getOfdTicket(number, ticket, false);
        if (ticketCode != fs::REP_OK)
            answer = failure("FIND DOCUMENT TICKET", ticketCode);
        else if (ticket)
            doc->setTicket(ticket->sign());
    }
    return CoreApiResult(answer, QString(), task.toExt() ? doc->toExternalMap() : doc->toMap());
}

CoreApiResult ReportsController::regArchiveDocument(const CoreTransaction &task)
{
    CoreApiResult result;
    if (!checkState(task, result))
        return result;
    const qint64 number = registrationNumber(task.params());
    qWarning().noquote() << "REGISTRATION DOCUMENT" << number << logvariant(task.toLogMap());

    PFsArchiveReportBase doc;
    const fs::RepCode code =
        fs_->findRegDocument(quint8(number), doc, archiveHeader(), task.printResult());
    if (code != fs::REP_OK)
        return CoreApiResult(failure("REGISTRATION DOCUMENT", code));
    if (!doc)
        return CoreApiResult(ErrFsUndefined);
    return CoreApiResult(Ok, QString(), task.toExt() ? doc->toExternalMap() : doc->toMap());
}

CoreApiResult ReportsController::tlvDocument(const CoreTransaction &task)
{
    CoreApiResult result;
    qint32 number = 0;
    if (!beginDocumentRead(task, "TLV DOCUMENT", number, result))
        return result;

    quint16 docType = 0;
    Tlv::Stlv records;
    const fs::RepCode code = fs_->readTlvDoc(quint32(number), docType, records);
    if (code != fs::REP_OK)
        return CoreApiResult(failure("TLV DOCUMENT", code));
    qWarning().noquote() << "TLV DOCUMENT TYPE" << docType;
    // The type is known only after the read, so the object is created from it; a type that gives
    // no object is answered as undefined. rebuiltAnswer() releases the document afterwards.
    BaseDoc *doc = BaseDocDbSaver::createDoc(docType, this);
    if (!doc)
        return CoreApiResult(ErrFsUndefined);
    doc->parseTlvList(records, false);
    return rebuiltAnswer(task, doc);
}

CoreApiResult ReportsController::regArchiveTlvDocument(const CoreTransaction &task)
{
    CoreApiResult result;
    if (!checkState(task, result))
        return result;
    const qint64 number = registrationNumber(task.params());
    qWarning().noquote() << "REGISTRATION TLV DOCUMENT" << number << logvariant(task.toLogMap());

    PFsArchiveReportBase report;
    // This read serves to learn the date, document number and type, so it takes no header and does
    // not print. Printing is left to rebuiltAnswer(), on whichever path is taken.
    const fs::RepCode code = fs_->findRegDocument(quint8(number), report, QStringList(), false);
    if (code != fs::REP_OK)
        return CoreApiResult(failure("REGISTRATION TLV DOCUMENT", code));
    if (!report)
        return CoreApiResult(ErrFsUndefined);

    const qint64 age = report->docDt().daysTo(QDateTime::currentDateTime());
    qWarning().noquote() << "REGISTRATION" << report->docNumber() << "AGE" << age;
    // The limit is inclusive: at 29 days the records are still tried, at 30 the parameters are
    // used straight away.
    if (age <= TLV_MAX_AGE_DAYS) {
        // The copy keeps the caller's print and format choices but changes the operation and the
        // parameters. Without that, checkState() would test the registration number instead of the
        // document number just found.
        CoreTransaction tlvTask = task;
        tlvTask.setOperation(OpTlvDocument);
        tlvTask.setParams({{KEY_FD, report->docNumber()}});
        CoreApiResult rebuilt = tlvDocument(tlvTask);
        // Any result other than Ok is dropped, and the registration parameters supply the answer
        // instead.
        if (rebuilt.result() == Ok) {
            qWarning().noquote() << "OK!";
            return rebuilt;
        }
    }
    return registrationFromParameters(task, qint32(number), report->type());
}

CoreApiResult ReportsController::registrationFromParameters(const CoreTransaction &task,
                                                            qint32 number, int archiveType)
{
    // This test has to come before the static_cast below, which checks nothing itself: a type let
    // through here must be one that createDoc() builds as a BaseRegDoc.
    if (archiveType != fdf::DocRegistration && archiveType != fdf::DocReRegistration)
        return CoreApiResult(ErrFsUndefined);
    auto *doc = static_cast<BaseRegDoc *>(BaseDocDbSaver::createDoc(archiveType, this));
    const fs::RepCode code = fs_->readRegDoc(quint8(number), doc);
    if (code != fs::REP_OK) {
        // rebuiltAnswer() is not reached on this path, so the document has to be released here.
        doc->deleteLater();
        return CoreApiResult(failure("REGISTRATION PARAMETERS", code));
    }
    return rebuiltAnswer(task, doc);
}

// Takes over the document: it is scheduled for deletion here, so callers must not use it after the
// call.
CoreApiResult ReportsController::rebuiltAnswer(const CoreTransaction &task, BaseDoc *doc)
{
    doc->setIsCopy(true);
    // A serial that came with the document is kept; a blank one is filled from the current storage
    // status.
    if (doc->fsNumber().trimmed().isEmpty())
        doc->setFsNumber(data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING).serial());
    // Registration data is added just for documents derived from BaseWorkDoc; for others the cast
    // gives null and the step is skipped.
    if (auto *workDoc = qobject_cast<BaseWorkDoc *>(doc))
        workDoc->setRegData(data_->getRegData(false), false);

    // A print failure sets the answer's code, but the rebuilt document is still sent with it.
    const int code = task.printResult() ? printStored(task, doc, true) : Ok;
    const CoreApiResult answer(ErrorCode(code), QString(),
                               task.toExt() ? doc->toExternalMap() : doc->toMap());
    doc->deleteLater();
    return answer;
}

// Lays the document out with the current registration data, in brief form if the task asks for it,
// and returns the printer's result code.
int ReportsController::printStored(const CoreTransaction &task, const BaseDoc *doc, bool suppressQr)
{
    const PrintDocumentFormatter formatter(data_->getRegData(false), this);
    return printDocument(formatter.formatDocument(doc, task.briefReceipt(), suppressQr));
}
