/*
 * Runs the check of a marking code as a chain of storage commands around one exchange with a
 * server. execute loads the alternative statuses and enters exec, which goes through storageCheck,
 * b5, the socket and b6 in that order and stops at the first failure. The chain ends in a keep
 * through b2 or in discard, except that a status mismatch may restart it and some storage errors
 * go back as they are. The result is written only on success, the message only where a verdict
 * refuses the code.
 */
#include "processing/labelschecker.h"

#include "data/coreapiresult.h"
#include "fr/frwrapper.h"
#include "fs/labeltestcontainer.h"
#include "fs/msgcontainerconst.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingdatawrapper.h"
#include "utils/loghelpers.h"
#include "utils/sessionmessage.h"
#include "utils/syncsocketwrapper.h"
#include "utils/watcherdb.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace {

// QLoggingCategory keeps this pointer and does not copy the text, so the name must stay in static
// storage.
const char CATEGORY[] = "labels";
// Storage verdicts of 0xB1: the check result and, with result 0, the reason that means the
// code was accepted.
const quint8 FS_NOT_CHECKED = 0;
const quint8 FS_FAILED = 1;
const quint8 REASON_ACCEPTED = 1;
const quint8 REASON_NO_KEYS = 2;
const quint8 REASON_NO_91_92 = 3;
// Passed to b2 to keep the code; discard calls b2 without arguments instead.
const quint8 KEEP = 1;

const QLoggingCategory &labelsLog()
{
    static const QLoggingCategory category(CATEGORY);
    return category;
}

// A reason without a text of its own adds nothing, so the message then ends after its fixed part.
QString fsFailureSuffix(quint8 reason)
{
    switch (reason) {
    case REASON_NO_KEYS:
        return QStringLiteral(" (В ФН нет валидных рабочих для проверки)");
    case REASON_NO_91_92:
        return QStringLiteral(" (Марка не содержит полей 91 и 92)");
    default:
        return QString();
    }
}

// The validity bit counts only when the checked bit is set: a word with neither bit is not
// incorrect and lets the check go on.
bool incorrectCode(const CheckLabelFlags &word)
{
    return word.testFlag(ClfLabelChecked) && !word.testFlag(ClfLabelValid);
}

// Requires a valid code, so this and incorrectCode are never both true for one word.
bool statusMismatch(const CheckLabelFlags &word)
{
    return word.testFlag(ClfLabelChecked) && word.testFlag(ClfLabelValid)
           && word.testFlag(ClfStatusChecked) && !word.testFlag(ClfStatusValid);
}

QString fsSerial()
{
    return InternalObjectSorage::getFsFullStatus().serial().trimmed();
}

} // namespace

// The socket is a child of the checker and is deleted with it; fs and data are not owned and must
// outlive it.
LabelsChecker::LabelsChecker(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent)
    : QObject(parent),
      fs_(fs),
      data_(data),
      socket_(new SyncSocketWrapper(CATEGORY, this))
{}

LabelsChecker::~LabelsChecker() = default;

// The alternatives are loaded only here, so a check has to enter here for a status mismatch to be
// retried; exec uses up whatever the list holds.
CoreApiConst::ErrorCode LabelsChecker::execute(const LabelCheckData &request,
                                               LabelCheckResult &result, QString &message)
{
    alternatives_ = request.statusAlternatives();
    qCWarning(labelsLog) << "alternatives" << alternatives_.size();
    return exec(request, result, message);
}

CoreApiConst::ErrorCode LabelsChecker::exec(const LabelCheckData &request, LabelCheckResult &result,
                                            QString &message)
{
    using namespace CoreApiConst;
    if (data_->getRegData(false).getOfflineMode())
        return execOffline(request, result, message);

    // No discard is needed here: storageCheck has already discarded a code that its verdict
    // refused, and passes on a failed B1 as it is.
    ErrorCode code = storageCheck(request, message);
    if (code != Ok)
        return code;

    bool skipServer = false;
    QByteArray outgoing;
    code = b5(request.checkFlags().testFlag(LabelCheckData::SkipB5), request.toTlv(), skipServer,
              outgoing);
    if (code != Ok) {
        qCWarning(labelsLog) << "B5" << CoreApiResult::errorText(code);
        return discard(code);
    }
    // The storage waived the server, so the code is kept on the storage's own check and no
    // connection is opened.
    if (skipServer)
        return keepUnanswered(request, result, true);

    const OfdSettings ofd = data_->getOfd();
    // One timeout serves both the socket's waits and the collecting of the answer, so the waits of
    // one exchange can add up to more than this.
    const qint32 testTimeout = ofd.testTimeout();
    socket_->setWaitTimeout(testTimeout);
    const SyncSocketWrapper::ReadFunc read = [this, testTimeout](QTcpSocket *socket) {
        return readMsg(socket, testTimeout);
    };
    const bool connected = socket_->isConnected();
    qCWarning(labelsLog).noquote()
        << ofd.labelsAddress() + QLatin1Char(':') + QString::number(ofd.labelsPort())
        << (connected ? "true" : "false");
    // With this flag a failed connection or an empty answer still leads to keeping the code; an
    // answer that b6 refuses does not.
    const bool mayGoUnanswered = request.checkFlags().testFlag(LabelCheckData::SkipNetworkError);
    // A retry under another status passes here again and reuses the open connection; if it has
    // dropped meanwhile, it is opened anew.
    if (!connected) {
        qCWarning(labelsLog) << "CONNECT";
        if (!socket_->connectToHost(ofd.labelsAddress(), ofd.labelsPort())) {
            if (mayGoUnanswered)
                return keepUnanswered(request, result, false);
            qCWarning(labelsLog) << CoreApiResult::errorText(ErrNoLabelServerLink)
                                 << "НЕ ЗАКОННЕКТИЛСЯ";
            return discard(ErrNoLabelServerLink);
        }
    }

    qCWarning(labelsLog) << "ОТПРАВЛЯЕМ ПОСЫЛКУ" << logbinary(outgoing);
    const QByteArray answer = socket_->sendMsg(outgoing, read);
    qCWarning(labelsLog) << socket_->state() << logbinary(answer);
    if (answer.isEmpty()) {
        if (mayGoUnanswered)
            return keepUnanswered(request, result, false);
        qCWarning(labelsLog) << CoreApiResult::errorText(ErrNoLabelServerLink)
                             << "ПУСТОЙ МАССИВ В ОТВЕТЕ";
        return discard(ErrNoLabelServerLink);
    }

    CheckLabelFlags word;
    Tlv::Stlv records;
    code = b6(answer, word, records);
    if (code != Ok) {
        qCWarning(labelsLog) << "B6" << CoreApiResult::errorText(code);
        return discard(code);
    }
    // The word comes from the storage's reading of the answer, so it can be judged only after b6
    // succeeded. With the skip flag an incorrect code goes on to be kept, since it cannot count as
    // a status mismatch below.
    if (incorrectCode(word) && !request.checkFlags().testFlag(LabelCheckData::SkipIfRequestError)) {
        message = QStringLiteral("Сервер ОИСМ: Некорректная марка");
        return discard(ErrOismLabelCheck);
    }
    if (statusMismatch(word) && !request.checkFlags().testFlag(LabelCheckData::SkipIsStatusError)) {
        if (alternatives_.isEmpty()) {
            message = QStringLiteral("Сервер ОИСМ: Некорректный статус товара");
            return discard(ErrOismLabelCheck);
        }
        // Checked again from the start under the next expected status; the storage's previous
        // result is neither kept nor discarded.
        const LabelCheckData alternative = alternatives_.takeFirst();
        // Each retry takes one entry off the list, so the recursion ends: two alternatives give at
        // most three passes, and a mismatch in the third is refused. The alternative's own flags
        // rule its pass.
        return exec(alternative, result, message);
    }

    // Goes into b2 holding the server's word and is read again after it for the result's flags,
    // while the records stay those of b6.
    quint32 kept = quint32(word.toInt());
    code = fromRepCode(fs_->b2(KEEP, kept));
    if (code != Ok)
        return discard(code);
    // Built from the request that passed, which after a retry is the alternative and not the one
    // given to execute.
    result = LabelCheckResult(request);
    result.parseB6(CheckLabelFlags::fromInt(kept), records);
    return Ok;
}

CoreApiConst::ErrorCode LabelsChecker::execOffline(const LabelCheckData &request,
                                                   LabelCheckResult &result, QString &message)
{
    using namespace CoreApiConst;
    ErrorCode code = storageCheck(request, message);
    if (code != Ok)
        return code;
    // What b2 puts here is dropped, unlike in keepUnanswered, which turns it into the result's
    // flags.
    quint32 ignored = 0;
    code = fromRepCode(fs_->b2(KEEP, ignored));
    if (code != Ok)
        return discard(code);
    result = LabelCheckResult(request);
    return Ok;
}

CoreApiConst::ErrorCode LabelsChecker::storageCheck(const LabelCheckData &request, QString &message)
{
    fdf::LabelCodeCheckFsResult checkResult{};
    fdf::LabelCodeCheckFsStatus reason{};
    const CoreApiConst::ErrorCode code =
        CoreApiConst::fromRepCode(fs_->b1(request.labelCode(), checkResult, reason));
    qCWarning(labelsLog) << "B1" << CoreApiResult::errorText(code) << quint8(checkResult)
                         << quint8(reason);
    if (code != CoreApiConst::Ok)
        return code;
    // checkFsResult sets this whenever it returns false, so Ok never reaches discard.
    int verdictCode = CoreApiConst::Ok;
    if (!checkFsResult(request, quint8(checkResult), quint8(reason), verdictCode, message))
        return discard(CoreApiConst::ErrorCode(verdictCode));
    return CoreApiConst::Ok;
}

// Result 0 with reason 1 falls through to true, while result 0 with reason 2 stops the check
// unless SkipFsResult is set. Result 1 is a failure whatever the reason. The code and message are
// left alone when the check may go on.
bool LabelsChecker::checkFsResult(const LabelCheckData &request, quint8 checkResult, quint8 reason,
                                  int &code, QString &message)
{
    if (checkResult == FS_NOT_CHECKED && reason != REASON_ACCEPTED) {
        if (request.checkFlags().testFlag(LabelCheckData::SkipFsResult))
            return true;
        message = tr("Марка не проверена в ФН");
        code = CoreApiConst::ErrFsLabelCheck;
        return false;
    }
    if (checkResult == FS_FAILED) {
        const FsFullStatus status = InternalObjectSorage::getFsFullStatus();
        // A failure counts for the open shift, or for the next one when none is open: 7 open gives
        // 7, 7 closed gives 8.
        const qint32 cycle = status.cycle().cycle() + (status.cycleIsOpen() ? 0 : 1);
        WhatcherDb db;
        // Recorded before the skip flag is looked at, so a failure that the request tolerates is
        // recorded too. A database error is only logged and does not change the verdict.
        if (!db.update2112(fdf::IncorrectLabelResponse, cycle))
            qCWarning(labelsLog) << "tag 2112 not recorded for shift" << cycle;
        if (request.checkFlags().testFlag(LabelCheckData::SkipFsWrong))
            return true;
        message = tr("Ошибка проверки марки в фн") + fsFailureSuffix(reason);
        code = CoreApiConst::ErrFsLabelCheck;
        return false;
    }
    return true;
}

CoreApiConst::ErrorCode LabelsChecker::b5(bool askFirst, const Tlv::Stlv &records, bool &skipServer,
                                          QByteArray &message)
{
    using namespace CoreApiConst;
    skipServer = false;
    if (askFirst) {
        const ErrorCode code = fromRepCode(fs_->b0(skipServer));
        // Ok with skipServer true leaves the message unfilled, so the caller must test skipServer
        // before sending.
        if (code != Ok || skipServer) {
            qCWarning(labelsLog) << "B0" << CoreApiResult::errorText(code)
                                 << (skipServer ? "true" : "false");
            return code;
        }
    }
    QByteArray request;
    const ErrorCode code = fromRepCode(fs_->b5(QDateTime::currentDateTime(), records, request));
    qCWarning(labelsLog) << "B5" << CoreApiResult::errorText(code) << logbinary(request);
    if (code != Ok)
        return code;
    message = LabelTestContainer(msgcontainer::OUTGOING_FLAGS, fsSerial(), request).serialize();
    qCWarning(labelsLog) << "message" << logbinary(message);
    return Ok;
}

// Only the body of the container goes to the storage. The word is filled even when the storage
// refuses the body, so it means something only after Ok.
CoreApiConst::ErrorCode LabelsChecker::b6(const QByteArray &answer, CheckLabelFlags &word,
                                          Tlv::Stlv &records)
{
    const LabelTestContainer container(fsSerial(), answer);
    int status = 0;
    const CoreApiConst::ErrorCode code =
        CoreApiConst::fromRepCode(fs_->b6(container.body(), status, records));
    word = CheckLabelFlags::fromInt(quint32(status));
    return code;
}

QByteArray LabelsChecker::readMsg(QTcpSocket *socket, qint32 timeoutMs) const
{
    return session::readSessionMessage(socket, timeoutMs, labelsLog());
}

// With discardOnFailure false, as after a network failure, an error of b2 goes back without a
// discard.
CoreApiConst::ErrorCode LabelsChecker::keepUnanswered(const LabelCheckData &request,
                                                      LabelCheckResult &result,
                                                      bool discardOnFailure)
{
    quint32 word = 0;
    const CoreApiConst::ErrorCode code = CoreApiConst::fromRepCode(fs_->b2(KEEP, word));
    if (code != CoreApiConst::Ok)
        return discardOnFailure ? discard(code) : code;
    result = LabelCheckResult(request);
    result.setClFlags(CheckLabelFlags::fromInt(word));
    return CoreApiConst::Ok;
}

// The outcome of this b2 is ignored, so the caller gets the error that stopped the check and not a
// later one.
CoreApiConst::ErrorCode LabelsChecker::discard(CoreApiConst::ErrorCode code)
{
    fs_->b2();
    return code;
}
