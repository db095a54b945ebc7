#include "processing/basetaskprocessor.h"

#include "fr/frwrapper.h"
#include "print/textprinterdocument.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"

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
