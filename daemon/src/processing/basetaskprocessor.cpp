#include "processing/basetaskprocessor.h"

#include "fr/frwrapper.h"
#include "print/textprinterdocument.h"
#include "processing/docwatcherscope.h"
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

bool BaseTaskProcessor::sameStorageAnswers(const QString &serial, quint32 expected)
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
    return same;
}

void BaseTaskProcessor::keepRowIfMade(DocWatcherScope &scope)
{
    std::optional<FsStatus> fsStatus;
    if (fs_->getFsStatus(fsStatus) != fs::REP_OK || !fsStatus) {
        // The storage may have signed the document all the same: the number cached no longer
        // tells which one comes next.
        data_->forgetFsStatus();
        return;
    }
    // The storage may have moved on without this process knowing what it made: the next
    // document must not expect the number it expected.
    data_->noteFsStatus(*fsStatus);
    if (qint64(fsStatus->lastFd()) < qint64(scope.docNumber()))
        scope.remove();
}

void BaseTaskProcessor::settleFailedClose(CoreApiConst::ErrorCode code, DocWatcherScope &scope,
                                          const QString &serial, bool cancelled)
{
    if (code == CoreApiConst::ErrNoLink && !sameStorageAnswers(serial, quint32(scope.docNumber())))
        return;
    if (!cancelled)
        fs_->cancelDocument();
    keepRowIfMade(scope);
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
