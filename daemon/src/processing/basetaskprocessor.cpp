#include "processing/basetaskprocessor.h"

#include "fr/frwrapper.h"
#include "print/textprinterdocument.h"
#include "processing/docwatcherscope.h"
#include "processing/operationtable.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"

#include <QDebug>

namespace {

// The code's text up to its first zero byte; the printer takes nothing past it.
QString codeText(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

} // namespace

BaseTaskProcessor::BaseTaskProcessor(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent)
    : QObject(parent),
      fs_(fs),
      data_(data)
{}

BaseTaskProcessor::~BaseTaskProcessor() = default;

bool BaseTaskProcessor::checkState(const CoreTransaction &task, CoreApiResult &result)
{
    Q_UNUSED(task)
    Q_UNUSED(result)
    return true;
}

CoreApiResult BaseTaskProcessor::unfinishedRefusal() const
{
    // A document held back by this side's storage (its archive, or the watcher's own rows that
    // the restore could not write) is not one that printing would settle.
    PrintDocWatcher *watcher = data_ ? data_->printDocWatcher() : nullptr;
    if (watcher
        && (watcher->hasUnarchived()
            || watcher->lastRestoreError() == CoreApiConst::ErrInternalStorage))
        return CoreApiResult(CoreApiConst::ErrInternalStorage);
    return CoreApiResult(CoreApiConst::ErrHasNotPrintedDocument,
                         tr("Последний документ не был напечатан.\nНапечатайте сначала "
                            "последний ненапечатанный документ"));
}

bool BaseTaskProcessor::sameStorageAnswers(const QString &serial, quint32 expected,
                                           std::optional<FsStatus> *read)
{
    std::optional<FsStatus> fsStatus;
    if ((!fs_->isOpen() && !fs_->open(fs_->portName())) || fs_->getFsStatus(fsStatus) != fs::REP_OK
        || !fsStatus) {
        // Nothing tells which storage answers now: the row waits for the next bring-up.
        qCritical().noquote() << "NO STORAGE IDENTIFIED AFTER THE LINK WAS LOST" << serial
                              << "EXPECTED" << expected;
        data_->forgetFsStatus();
        return false;
    }
    const bool same = (serial.trimmed().isEmpty() || fsStatus->serial() == serial.trimmed())
                      && qint64(fsStatus->lastFd()) + 1 >= qint64(expected);
    if (!same) {
        // Nothing is asked of it nor noted of it: the row waits for the next bring-up, which
        // finds out which storage this is.
        qCritical().noquote() << "ANOTHER STORAGE ANSWERS AFTER THE LINK WAS LOST"
                              << fsStatus->serial() << "LAST DOCUMENT" << fsStatus->lastFd()
                              << "IN PLACE OF" << serial << "EXPECTED" << expected;
        data_->forgetFsStatus();
    }
    if (read)
        *read = fsStatus;
    return same;
}

bool BaseTaskProcessor::findSigned(quint32 number, const QList<quint8> &types, quint32 &fiscalCode)
{
    if (!fs_->isOpen() && !fs_->open(fs_->portName()))
        return false;
    PFsArchiveReportBase doc;
    if (fs_->findDocument(qint32(number), doc, QStringList(), false) != fs::REP_OK || !doc
        || doc->docNumber() != number || !types.contains(doc->type()))
        return false;
    fiscalCode = doc->fiscalCode();
    return true;
}

CoreApiResult BaseTaskProcessor::refuseStart(const CoreTransaction &task,
                                             CoreApiConst::ErrorCode code, bool cancelAny)
{
    const bool cancels = OperationTable::row(task.operation()).leftOpen
                         == OperationRow::LeftOpen::CancelledNotStarted;
    std::optional<FsStatus> fsStatus;
    // The storage refuses a start while another document is open.
    const bool leftOpen = cancels && code == CoreApiConst::ErrFsWrongState
                          && fs_->getFsStatus(fsStatus) == fs::REP_OK && fsStatus
                          && fsStatus->currentDoc() != 0;
    if (leftOpen || cancelAny)
        fs_->cancelDocument();
    qWarning().noquote() << CoreApiResult::errorText(code);
    if (!leftOpen)
        return CoreApiResult(code);
    qWarning().noquote() << "A document of type" << fsStatus->currentDoc()
                         << "was left open in the storage; cancelled";
    return CoreApiResult::notStarted();
}

CoreApiResult BaseTaskProcessor::CommitCheck::refusal(CoreApiConst::ErrorCode code) const
{
    return CoreApiResult(outcome == NotMade ? code : CoreApiConst::ErrNoLink);
}

BaseTaskProcessor::CommitCheck BaseTaskProcessor::settleFailedCommit(const CoreTransaction &task,
                                                                     CoreApiConst::ErrorCode code,
                                                                     DocWatcherScope &scope,
                                                                     const QString &serial)
{
    const OperationRow &row = OperationTable::row(task.operation());
    const quint32 expected = quint32(scope.docNumber());
    CommitCheck failed;
    qWarning().noquote() << "COMMIT FAILED" << CoreApiResult::errorText(code) << "DOCUMENT"
                         << expected;
    if (row.failedCommit != OperationRow::FailedCommit::AsStorageShows) {
        // Nothing is asked of the storage: the open document goes, and the row with it.
        fs_->cancelDocument();
        scope.remove();
        failed.outcome = CommitCheck::NotMade;
        return failed;
    }
    std::optional<FsStatus> fsStatus;
    if (code == CoreApiConst::ErrNoLink) {
        fs_->close();
        if (!sameStorageAnswers(serial, expected, &fsStatus))
            return failed;
    } else if (fs_->getFsStatus(fsStatus) != fs::REP_OK || !fsStatus) {
        fsStatus.reset();
    }
    if (!fsStatus) {
        // The storage may have signed the document all the same: the number cached no longer
        // tells which one comes next, and the row waits for the repeat or the next bring-up.
        qCritical().noquote() << "COMMIT OUTCOME UNKNOWN: NO STORAGE STATUS" << expected;
        data_->forgetFsStatus();
        return failed;
    }
    if (fsStatus->currentDoc() != 0) {
        // Still open: the commit signed nothing.
        if (fs_->cancelDocument() == fs::REP_OK) {
            fsStatus->setCurrentDoc(0);
            data_->noteFsStatus(*fsStatus);
        } else {
            data_->forgetFsStatus();
        }
        scope.remove();
        failed.outcome = CommitCheck::NotMade;
        return failed;
    }
    // The storage may have moved on without this process knowing what it made: the next
    // document must not expect the number it expected.
    data_->noteFsStatus(*fsStatus);
    if (qint64(fsStatus->lastFd()) < qint64(expected)) {
        scope.remove();
        failed.outcome = CommitCheck::NotMade;
        return failed;
    }
    // Nothing open, and the storage's last document is this one or a later one: the commit
    // closed this document, the storage's newest (later than expected only when the number
    // known before lagged behind the storage).
    if (!findSigned(fsStatus->lastFd(), row.archivedTypes, failed.fiscalCode)) {
        qCritical().noquote() << "COMMIT OUTCOME UNKNOWN: DOCUMENT" << fsStatus->lastFd()
                              << "NOT READ";
        return failed;
    }
    qWarning().noquote() << "THE STORAGE MADE DOCUMENT" << fsStatus->lastFd() << "ALL THE SAME";
    failed.outcome = CommitCheck::Made;
    failed.docNumber = qint32(fsStatus->lastFd());
    return failed;
}

int BaseTaskProcessor::printDocument(const TextPrinterDocument &doc)
{
    if (!fs_)
        return fs::REP_NO_LINK;
    for (const DocumentBlock &block : doc.blocks()) {
        const PrintFormat format = block.format();
        const quint8 alignment = quint8(format.alignment());
        fs::RepCode code = fs::REP_OK;
        switch (block.type()) {
        case DocumentBlock::Text:
            code = fs_->printLines(quint8(format.lineSpacing()), alignment, quint8(format.font()),
                                   quint8(format.style()), block.lines().join(QLatin1Char('\n')));
            break;
        case DocumentBlock::Image:
            code = fs_->printImage(alignment, false, block.bitmap());
            break;
        case DocumentBlock::Barcode:
            code = fs_->printBarcode(quint8(block.barcodeType()), alignment, false,
                                     codeText(block.barcodeData()));
            break;
        case DocumentBlock::QrCode:
            code = fs_->printQrCode(alignment, false, codeText(block.qrCodeData()));
            break;
        default:
            continue;
        }
        if (code != fs::REP_OK)
            return CoreApiConst::fromRepCode(code);
    }
    fs_->cutPaper();
    return CoreApiConst::Ok;
}
