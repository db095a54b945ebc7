/*
 * Turns work for the register thread into a blocking call for an exchange worker. A command or a
 * settings reload becomes a transaction, goes into the queue, and a local event loop holds the
 * caller until the completion call; the result is then fetched by uid. The caller's thread still
 * handles its other events meanwhile, so callers must expect re-entry.
 */
#include "processing/exchangecommand.h"

#include "processing/inprocesstransactions.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingqueue.h"

#include <QEventLoop>
#include <QTimer>

namespace exchange {

namespace {

FsOfdResponse failed(const OfdFsCmd &cmd, quint32 error)
{
    FsOfdResponse response(cmd);
    response.setError(error);
    return response;
}

} // namespace

CoreApiResult runInProcess(ProcessingQueue &queue, const CoreTransaction &transaction,
                           const QLoggingCategory &category)
{
    const QString uid = transaction.uid();

    QEventLoop loop;
    // The callback runs on the register thread; the timer delivers the quit on this thread, in
    // the loop below, which has started by then: nothing else runs this thread's events before.
    InProcessTransactions::issue(uid);
    // The uid has to be known before this line: the register thread may take the task at once, and
    // it refuses an in-process operation whose uid was not issued.
    const bool appended = queue.append(transaction, [&loop]() {
        QTimer::singleShot(COMPLETION_DELAY_MS, &loop, &QEventLoop::quit);
    });
    qCWarning(category) << (appended ? "true" : "false");
    if (!appended) {
        InProcessTransactions::take(uid);
        return CoreApiResult(CoreApiConst::ErrorCode(ERROR_NOT_QUEUED));
    }
    loop.exec();
    return queue.takeResult(uid);
}

FsOfdResponse execCommand(ProcessingQueue &queue, const OfdFsCmd &cmd,
                          const QLoggingCategory &category)
{
    if (!cmd.isValid())
        return failed(cmd, ERROR_BAD_TYPE);
    const CoreApiResult result = runInProcess(queue, cmd.toTransaction(), category);
    if (!result.isOk())
        return failed(cmd, quint32(result.result()));
    return FsOfdResponse(result.data());
}

OfdSettings reloadOfdSettings(ProcessingQueue &queue, const QLoggingCategory &category)
{
    CoreTransaction transaction;
    transaction.setOperation(CoreApiConst::OpGetOfdSettings);
    transaction.genUid();
    // The result code is dropped here, so a failed load shows only in the settings returned.
    runInProcess(queue, transaction, category);
    return InternalObjectSorage::getOfdSettings();
}

} // namespace exchange
