#include "processing/frworkingthread.h"

#include "print/bbcode/bbcodeparser.h"
#include "print/textprinterdocument.h"
#include "processing/basetaskprocessor.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"
#include "utils/appdirectories.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QDebug>

using namespace CoreApiConst;

namespace {

const QString KEY_BBCODE = QStringLiteral("bbcode");
// A printout of more lines is logged by its size only.
constexpr qsizetype LOGGED_LINES = 200;

// The answer of a failed restore: what the watcher put in the result, else the error it kept,
// else "no such data".
CoreApiResult restoreFailure(const PrintDocWatcher &watcher, const CoreApiResult &restored)
{
    if (restored.result() != ErrUnset)
        return restored;
    if (watcher.lastError() != Ok)
        return CoreApiResult(watcher.lastError(), watcher.lastErrorText());
    return CoreApiResult(ErrNoRequestedData);
}

} // namespace

CoreApiResult FrWorkingThread::printText(const CoreTransaction &task)
{
    const QVariantMap params = task.params();
    if (!params.contains(KEY_BBCODE))
        return CoreApiResult(ErrUnsupportedCommand);
    // The job is a client's text: the log takes its start only, and of its blocks their count.
    QVariantMap logged = logSafe(params);
    logged.insert(KEY_BBCODE, logInput(params.value(KEY_BBCODE).toString()));
    qWarning().noquote() << "PRINT TEXT" << logvariant(logged);

    BbCodeParser parser(nullptr);
    parser.setImagesPath(AppDirectories().imagesPath());
    parser.parse(params.value(KEY_BBCODE).toString());
    const TextPrinterDocument doc = parser.document();
    const DocumentBlocks blocks = doc.blocks();
    qsizetype lines = 0;
    for (const DocumentBlock &block : blocks)
        lines += block.lines().size();
    if (lines <= LOGGED_LINES)
        qWarning().noquote() << "PRINT BLOCKS" << logvariant(blocks.toMap());
    else
        qWarning().noquote() << "PRINT BLOCKS" << blocks.size() << "blocks of" << lines << "lines";

    BaseTaskProcessor printer(fs_, data_);
    return CoreApiResult(ErrorCode(printer.printDocument(doc)));
}

CoreApiResult FrWorkingThread::printNotPrinted(const CoreTransaction &task)
{
    qWarning().noquote() << "PRINT NOT PRINTED" << quint32(task.operation())
                         << logvariant(logSafe(task.params()));
    PrintDocWatcher *watcher = data_ ? data_->printDocWatcher() : nullptr;
    if (!watcher)
        return CoreApiResult(ErrCoreServiceUnavailable);

    CoreApiResult restored;
    TextPrinterDocument printable;
    if (task.operation() == OpPrintNotPrinted) {
        QString id;
        const bool ok = watcher->restoreLast(id, restored, printable);
        if (!ok) {
            restored = restoreFailure(*watcher, restored);
            // The database reports a missing row as its own failure: with no unfinished
            // record of this storage, there is simply nothing to restore.
            if (!watcher->hasUnfinished() && watcher->lastError() == Ok)
                restored = CoreApiResult(ErrNoRequestedData);
        }
        qWarning().noquote() << id << CoreApiResult::errorText(restored.result())
                             << qint32(restored.result()) << logvariant(logSafe(restored.data()));
        if (!ok)
            return restored;
        if (restored.isOk())
            watcher->finalize(id, Ok);
    } else {
        if (!watcher->restore(task, restored, printable))
            return restoreFailure(*watcher, restored);
        if (restored.isOk())
            watcher->finalize(task.transactionId(), Ok);
    }
    restored.setResult(Ok);
    restored.setData(
        PrintDocWatcher::answerMap(restored.data(), task.toExt(), data_->watcherRegData()));
    return restored;
}
