#ifndef EXCHANGECOMMAND_H
#define EXCHANGECOMMAND_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "data/ofdsettings.h"
#include "fs/fsofdresponse.h"
#include "fs/ofdfscmd.h"

#include <QLoggingCategory>

class ProcessingQueue;

namespace exchange {

// The response code of a command that the queue refused.
constexpr quint32 ERROR_NOT_QUEUED = 5;
// The response code of a command type outside 1 to 8.
constexpr quint32 ERROR_BAD_TYPE = 0x501;
// Milliseconds between the register thread's completion call and the end of the wait.
constexpr int COMPLETION_DELAY_MS = 5;

// Runs one transaction of an exchange worker on the register thread and waits for its result:
// its uid is issued as one of this process's own before the append and taken back when the
// append fails. The wait is a local event loop on the caller's thread, without a time-out; the
// register thread's completion call ends it. A refused append gives result 5. Logs in category
// whether the append succeeded.
CoreApiResult runInProcess(ProcessingQueue &queue, const CoreTransaction &transaction,
                           const QLoggingCategory &category);

// Runs one storage command of an exchange worker on the register thread and waits for it: the
// command goes into the queue as a 0x200F transaction (runInProcess). A command type outside 1
// to 8 is answered 0x501 with nothing queued, a refused append 5, a transaction the register
// thread failed its result code; otherwise the response is the one the register thread stored.
FsOfdResponse execCommand(ProcessingQueue &queue, const OfdFsCmd &cmd,
                          const QLoggingCategory &category);

// Has the register thread load the operator settings again when the stored ones are not valid
// (0x2019 as one of this process's own, without credentials: runInProcess) and waits for it.
// The settings stored then; default ones when the register is not fiscalised.
OfdSettings reloadOfdSettings(ProcessingQueue &queue, const QLoggingCategory &category);

} // namespace exchange

#endif // EXCHANGECOMMAND_H
