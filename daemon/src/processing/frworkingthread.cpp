#include "processing/frworkingthread.h"

#include "cfg/coreconfigstore.h"
#include "data/coreapiresult.h"
#include "db/docsdb.h"
#include "fr/frwrapper.h"
#include "print/textprinterdocument.h"
#include "processing/fiscalizationcontroller.h"
#include "processing/inprocesstransactions.h"
#include "processing/internalobjectsorage.h"
#include "processing/operationtable.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"
#include "processing/processingqueue.h"
#include "processing/receiptscontroller.h"
#include "processing/reportscontroller.h"
#include "utils/logsafe.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

using namespace CoreApiConst;

namespace {

constexpr int IDLE_POLL_MS = 100;
constexpr int BUSY_POLL_MS = 10;
// The only format version this register works with.
constexpr quint8 FFD_1_2 = 4;
static_assert(ErrNoLink == ErrorCode(fs::REP_NO_LINK), "the lost link answers its own code");

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

QString hexCode(quint32 operation)
{
    return QStringLiteral("0x") + QString::number(operation, 16).toUpper();
}

// The cashier as its rights are read: the super user holds every right, for the receipt rules
// as for the rights of the table.
Cashier withRights(const Cashier &found)
{
    Cashier cashier = found;
    cashier.setPermissions(found.permissions());
    return cashier;
}

// The refusal of a storage status that carries an error: that error with its standard text.
CoreApiResult fsErrorOr(const FsFullStatus &status, ErrorCode code, const QString &text)
{
    if (status.error() != 0)
        return CoreApiResult(ErrorCode(status.error()));
    return CoreApiResult(code, text);
}

} // namespace

FrWorkingThread::FrWorkingThread()
    : AbstractWorker(),
      queue_(new ProcessingQueue())
{}

FrWorkingThread::~FrWorkingThread()
{
    delete queue_;
    queue_ = nullptr;
    doStop();
    portName_.clear();
}

bool FrWorkingThread::doStart()
{
    link_ = Link::Down;
    doStop();
    {
        CoreConfigStore store;
        portName_ = store.defaultFrPortName();
        configuredPort_ = portName_;
    }
    qWarning().noquote() << "START";

    fs_ = new FsWrapper(this);
    data_ = new ProcessingDataWrapper(fs_, this);
    if (data_->printDocWatcher())
        data_->printDocWatcher()->clean();
    connect(data_, &ProcessingDataWrapper::sendToOfd, this, &FrWorkingThread::sendToOfd);
    receipts_ = new ReceiptsController(fs_, data_, this);

    timer_ = new QTimer(this);
    timer_->setInterval(IDLE_POLL_MS);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &FrWorkingThread::execCmd);
    timer_->start();
    return true;
}

bool FrWorkingThread::doStop()
{
    qWarning().noquote() << "STOP";
    if (timer_) {
        timer_->blockSignals(true);
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    if (receipts_) {
        receipts_->deleteLater();
        receipts_ = nullptr;
    }
    if (data_) {
        data_->deleteLater();
        data_ = nullptr;
    }
    if (fs_) {
        fs_->close();
        fs_->deleteLater();
        fs_ = nullptr;
    }
    return true;
}

bool FrWorkingThread::procesFrStart()
{
    if (!fs_)
        return false;
    // A port found closed, or a device lost by a command, while the link counts as up: the
    // device behind the port's name may be another one now, so the link is brought up afresh.
    if (link_ != Link::Down && (!fs_->isOpen() || fs_->deviceLost())) {
        qWarning().noquote() << "REGISTER PORT LOST" << portName_;
        link_ = Link::Down;
    }
    if (!fs_->isOpen() && !portName_.isEmpty())
        fs_->open(portName_);
    if (link_ == Link::Down && !identify())
        return false;
    if (!InternalObjectSorage::hasCashiers() && data_)
        data_->readCashiers();
    return true;
}

bool FrWorkingThread::identify()
{
    switch (link_) {
    case Link::Identified:
        return true;
    case Link::Held:
        if (storageStillHeld()) {
            link_ = Link::Identified;
            return true;
        }
        break;
    case Link::Refused:
    case Link::Down:
        // What this turn's bring-up found stands for the rest of the turn.
        if (broughtUp_)
            return link_ == Link::Refused;
        break;
    }
    return bringUp();
}

bool FrWorkingThread::bringUp()
{
    broughtUp_ = true;
    link_ = Link::Down;
    // Any device may answer the search; the one a storage answers on is held from then on.
    fs_->releaseDevice();
    if (!bringUpLink())
        return false;
    fs_->holdDevice();
    link_ = Link::Identified;
    refusal_ = CoreApiResult();
    const FsFullStatus found = takeStorage();
    fs_->holdStorage(heldFs_);

    FiscalizationController fiscalization(fs_, data_, this);
    fiscalization.syncRegData();

    data_->getRegData(false);
    data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    const CashboxStatus status = data_->getCashboxStatus();
    const QString regNumber = status.regData().regNumber();
    qWarning().noquote() << "FISCALIZED" << boolText(status.fs().isFiscalized()) << regNumber;
    if (status.fs().isFiscalized())
        DocsDBDbInitializer::initializeDatabase(regNumber);
    data_->reloadOfd();
    DocsDBDbInitializer::initializeDatabase(regNumber.trimmed());

    // A storage behind on its own documents must not settle the unfinished one: its archive
    // does not know documents it has signed since.
    if (isStaleStorage(found)) {
        link_ = Link::Refused;
    } else {
        cancelLeftOpen(found);
        restoreUnfinished();
    }
    if (fs_->deviceLost()) {
        // Another device took the name while the storage was read: nothing found stands.
        link_ = Link::Down;
        return false;
    }
    return true;
}

FsFullStatus FrWorkingThread::takeStorage()
{
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    const QString fsNumber = status.serial().trimmed();
    QString regNumber;
    if (status.isFiscalized()) {
        RegData read;
        if (fs_->readRegData(quint8(status.lifeTime().regsCount()), read) == fs::REP_OK)
            regNumber = read.regNumber().trimmed();
    }
    if (fsNumber.isEmpty())
        return status;
    const bool other = !heldFs_.isEmpty() && (fsNumber != heldFs_ || regNumber != heldReg_);
    qWarning().noquote() << "STORAGE" << fsNumber << "REG" << regNumber << "HELD" << heldFs_
                         << heldReg_ << "LAST DOCUMENT" << status.status().lastFd();
    if (other) {
        // Nothing kept of the storage before may reach an answer of this one: its
        // registration, its OFD settings, the register's model, device records and cashiers.
        qCritical().noquote() << "ANOTHER STORAGE ANSWERS" << fsNumber << regNumber << "IN PLACE OF"
                              << heldFs_ << heldReg_;
        InternalObjectSorage::resetRegData();
        InternalObjectSorage::resetOfdSettings();
        InternalObjectSorage::resetModelData();
        InternalObjectSorage::resetDeviceStatus();
        InternalObjectSorage::clearCashiers();
    }
    heldFs_ = fsNumber;
    heldReg_ = regNumber;
    takeArchivedHighest(fsNumber, regNumber);
    return status;
}

void FrWorkingThread::takeArchivedHighest(const QString &fsNumber, const QString &regNumber)
{
    const QString path = DocsDb::filePath(regNumber);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    DocsDb archive(regNumber, false);
    const quint32 archived = archive.highestDocument(fsNumber);
    if (archived > data_->highestLastDocument(fsNumber))
        qWarning().noquote() << "ARCHIVE HOLDS DOCUMENTS OF" << fsNumber << "UP TO" << archived;
    data_->raiseHighestLastDocument(fsNumber, archived);
}

bool FrWorkingThread::storageStillHeld()
{
    std::optional<FsStatus> fresh;
    const fs::RepCode code = fs_->getFsStatus(fresh);
    if (fs_->deviceLost()) {
        qWarning().noquote() << "ANOTHER DEVICE BEFORE THE TASK" << portName_;
        return false;
    }
    if (code == fs::REP_NO_LINK) {
        qWarning().noquote() << "NO STORAGE STATUS BEFORE THE DOCUMENT";
        return false;
    }
    // The storage's own refusal of its status: the task meets it in its turn.
    if (code != fs::REP_OK || !fresh)
        return true;
    const QString fsNumber = fresh->serial().trimmed();
    const quint32 last = fresh->lastFd();
    const quint32 highest = data_->highestLastDocument(heldFs_);
    if (fsNumber == heldFs_ && last == highest) {
        data_->noteFsStatus(*fresh);
        return true;
    }
    qCritical().noquote() << "STORAGE CHANGED" << fsNumber << "LAST DOCUMENT" << last << "HELD"
                          << heldFs_ << heldReg_ << "SEEN" << highest;
    return false;
}

bool FrWorkingThread::isStaleStorage(const FsFullStatus &status)
{
    if (heldFs_.isEmpty() || !status.hasStatus())
        return false;
    const quint32 last = status.status().lastFd();
    const quint32 highest = data_->highestLastDocument(heldFs_);
    if (last >= highest)
        return false;
    qCritical().noquote() << "STORAGE BEHIND ITS OWN DOCUMENTS" << heldFs_ << heldReg_
                          << "LAST DOCUMENT" << last << "SEEN" << highest;
    refusal_ = CoreApiResult::failure(
        ErrFsExchange, tr("Состояние ФН %1 старше известного: последний документ %2, известен %3")
                           .arg(heldFs_)
                           .arg(last)
                           .arg(highest));
    return true;
}

bool FrWorkingThread::bringUpLink()
{
    // The configured port is asked first, on every turn; only when no storage answers there
    // (nor on the port last used) is every port tried.
    QStringList candidates;
    for (const QString &port : {configuredPort_, portName_}) {
        if (!port.isEmpty() && !candidates.contains(port))
            candidates << port;
    }
    for (const QString &port : std::as_const(candidates)) {
        if (fs_->open(port) && fs_->hasFsAfterDrain()) {
            portName_ = port;
            return true;
        }
    }
    QString found;
    if (fs_->searchPort(found) && fs_->open(found)) {
        portName_ = found;
        configuredPort_ = found;
        return true;
    }
    // A search that found nothing never drops the configured port while it names a device:
    // the register may only be away for a while.
    portName_ = QFileInfo::exists(configuredPort_) ? configuredPort_ : QString();
    return false;
}

void FrWorkingThread::execCmd()
{
    // A turn started inside another one's nested loop leaves the outer one busy.
    const bool outer = busy_;
    busy_ = true;
    runTurn();
    busy_ = outer;
    if (quitAsked_ && !busy_)
        quitNow();
}

void FrWorkingThread::quitAfterTask()
{
    quitAsked_ = true;
    if (!busy_)
        quitNow();
}

void FrWorkingThread::quitNow()
{
    qWarning().noquote() << "QUIT AFTER TASK";
    if (timer_)
        timer_->stop();
    thread()->quit();
}

void FrWorkingThread::runTurn()
{
    // What an earlier turn told of the storage is checked again when a task needs it.
    if (link_ == Link::Identified)
        link_ = Link::Held;
    broughtUp_ = false;
    procesFrStart();
    if (!timer_)
        return;
    timer_->stop();

    bool found = false;
    const CoreTransaction task = queue_->takeNext(&found);
    if (!found) {
        checkWhileIdle();
        // The check's exchange may have stopped the worker meanwhile.
        if (timer_)
            timer_->start(IDLE_POLL_MS);
        return;
    }
    // The task and its row; the storage identified, when the row or a restore asks for it.
    const quint32 operation = task.operation();
    const OperationRow &row = OperationTable::row(operation);
    PrintDocWatcher *watcher = data_ ? data_->printDocWatcher() : nullptr;
    const bool restores =
        row.restoresFirst && link_ != Link::Down && watcher && watcher->hasUnfinished();
    // A document, a lookup, a restore and the status answer only the storage that answers now;
    // a refused storage is asked again for every task.
    const bool identified =
        (row.storage == OperationRow::Storage::Identified
         || row.storage == OperationRow::Storage::Checked || restores || link_ == Link::Refused)
        && identify();
    qWarning().noquote() << task.uid() << operation;

    QElapsedTimer elapsed;
    elapsed.start();
    CoreApiResult result;
    if (!identified && row.storage == OperationRow::Storage::Identified) {
        // No storage identified in this turn: nothing may be looked up or signed on whatever
        // answers the port.
        qWarning().noquote() << "NO IDENTIFIED STORAGE FOR" << hexCode(operation);
        result = CoreApiResult(ErrNoLink);
    } else {
        if (identified && restores)
            restoreUnfinished();
        processTask(task, row, result);
    }
    if (fs_ && fs_->deviceLost()) {
        // Another device or storage answered within the task: nothing it gave is answered.
        qCritical().noquote() << "TASK ENDED ON ANOTHER DEVICE" << hexCode(operation)
                              << logInput(task.transactionId());
        result = CoreApiResult(ErrNoLink);
    }
    qWarning().noquote() << QStringLiteral("PROCESSED %1 / %2/%3")
                                .arg(elapsed.elapsed())
                                .arg(quint32(task.operation()))
                                .arg(qint32(result.result()));

    result.setUid(task.uid());
    queue_->store(result);
    qWarning().noquote() << QStringLiteral("STORED %1").arg(elapsed.elapsed());

    // The link was lost: the device that answers on the port next may be another one, so the
    // next turn brings the link up again whether or not a storage answers at once.
    if (result.result() == ErrNoLink || (fs_ && fs_->takeReopened()))
        link_ = Link::Down;
    qWarning().noquote() << QStringLiteral("FS STATUS PROCESSED %1").arg(elapsed.elapsed());
    idleSince_.start();

    // A handler's own event loop may have stopped the worker meanwhile.
    if (timer_)
        timer_->start(BUSY_POLL_MS);
}

void FrWorkingThread::readCashiers()
{
    if (data_)
        data_->readCashiers();
}

void FrWorkingThread::cancelLeftOpen(const FsFullStatus &status)
{
    const quint8 type = status.status().currentDoc();
    if (type == 0)
        return;
    // Begun by a request cut short before its commit: never signed, and no request of this
    // process goes on with it. Cancelled, the restore finds its row's document not made, and
    // the request's repeat makes it once; left open, the storage would refuse every start.
    const fs::RepCode code = fs_->cancelDocument();
    qWarning().noquote() << "A document of type" << type << "was left open in the storage;"
                         << (code == fs::REP_OK ? "cancelled" : "not cancelled")
                         << CoreApiResult::errorText(code);
    if (code == fs::REP_OK)
        data_->updateFsStatus(FsFullStatus::RESET_STATUS);
}

void FrWorkingThread::restoreUnfinished()
{
    if (!data_ || !data_->printDocWatcher() || link_ == Link::Refused || link_ == Link::Down)
        return;
    PrintDocWatcher *watcher = data_->printDocWatcher();
    if (!watcher->hasUnfinished())
        return;
    QString id;
    CoreApiResult restored;
    TextPrinterDocument printable;
    if (!watcher->restoreLast(id, restored, printable))
        return;
    if (!watcher->finalize(id, Ok))
        watcher->remove(id);
}

void FrWorkingThread::processTask(const CoreTransaction &task, CoreApiResult &result)
{
    processTask(task, OperationTable::row(task.operation()), result);
}

void FrWorkingThread::processTask(const CoreTransaction &task, const OperationRow &row,
                                  CoreApiResult &result)
{
    qWarning().noquote() << hexCode(task.operation());

    if (!fs_ || (!fs_->isOpen() && (portName_.isEmpty() || !fs_->open(portName_)))) {
        result = CoreApiResult(ErrNoLink);
        return;
    }
    if (row.access == OperationRow::Access::Unsupported) {
        result = CoreApiResult(ErrUnsupportedCommand);
        return;
    }
    Cashier cashier;
    if (!checkAccess(task, row, result, cashier))
        return;
    if (link_ == Link::Refused && row.writesStorage) {
        qCritical().noquote() << "DOCUMENT REFUSED" << task.transactionId() << refusal_.descr();
        result = refusal_;
        return;
    }

    // Only an operation that keeps its document under its id asks the watcher for the id.
    PrintDocWatcher *watcher = data_ && row.keepsDocument() ? data_->printDocWatcher() : nullptr;
    // Another document under the id of one made is no repeat: neither answered as the first
    // nor signed.
    if (watcher && watcher->differsFromRecorded(task)) {
        qWarning().noquote() << "OTHER REQUEST UNDER A KNOWN ID" << logInput(task.transactionId());
        result = CoreApiResult::failure(ErrDuplicateExternalId);
        return;
    }
    if (watcher && watcher->checkNotPrinted(task))
        result = printNotPrinted(task);
    if (watcher) {
        CoreApiResult stored;
        if (watcher->find(task, stored)) {
            // A refusal keeps its own words (a document of another storage names it).
            result = CoreApiResult(
                stored.result(), stored.descr(),
                PrintDocWatcher::answerMap(stored.data(), task.toExt(), data_->watcherRegData()));
            return;
        }
    }
    if (!checkModelData(task, row, result))
        return;
    result = dispatch(task, row, cashier);
}

bool FrWorkingThread::checkAccess(const CoreTransaction &task, const OperationRow &row,
                                  CoreApiResult &result, Cashier &cashier)
{
    using Access = OperationRow::Access;
    const quint32 operation = task.operation();
    if (row.access == Access::InProcessOnly) {
        // Only the exchange workers of this process may reach the storage this way: they
        // issue the uid before they queue the request.
        if (InProcessTransactions::take(task.uid()))
            return true;
        result = CoreApiResult(ErrAccessDenied, tr("Доступ запрещен. Не достаточно прав"));
        return false;
    }
    // The exchange workers load the operator settings again this way when theirs are not valid.
    if (row.access == Access::InProcessOrCredentials && InProcessTransactions::take(task.uid()))
        return true;
    if (row.access == Access::Free)
        return true;

    ErrorCode code = Ok;
    QString text;
    if (!task.isValid(code, &text, false)) {
        result = CoreApiResult(code, text);
        return false;
    }
    Cashier found;
    const bool listed =
        data_ && data_->getCashier(task.cashierLogin(), task.cashierPassword(), found);
    if (!listed || found.password() != task.cashierPassword()) {
        // As at the log-in: without the register's whole cashier table nobody is refused.
        result = !listed && data_ && !data_->cashiersKnown()
                     ? CoreApiResult(ErrNoLink)
                     : CoreApiResult(ErrAccessDenied,
                                     tr("Доступ запрещен. Неверный номер кассира или пароль"));
        return false;
    }
    cashier = found;

    if (row.access != Access::Credentials && row.access != Access::InProcessOrCredentials) {
        const Cashier rights = withRights(found);
        qWarning().noquote() << hexCode(operation) << boolText(rights.canReceipts())
                             << boolText(rights.canCorrections())
                             << QString::number(quint32(rights.permissions().toInt()), 2);
        // A look-up by external id asks the right of what it finds once it has found it.
        const bool lookUp = row.access == Access::RightOrMakerOfId
                            && ReportsController::isByExternalId(task.params())
                            && OperationTable::mayLookUp(rights, nullptr);
        if (!lookUp && !OperationTable::permits(row, rights)) {
            result = CoreApiResult(ErrAccessDenied, tr("Доступ запрещен. Не достаточно прав"));
            return false;
        }
    }
    fs_->setCashier(found.id());
    fs_->setPassword(found.pin());
    return true;
}

bool FrWorkingThread::checkModelData(const CoreTransaction &task, CoreApiResult &result)
{
    return checkModelData(task, OperationTable::row(task.operation()), result);
}

bool FrWorkingThread::checkModelData(const CoreTransaction &task, const OperationRow &row,
                                     CoreApiResult &result)
{
    if (!data_ || link_ == Link::Down) {
        result = CoreApiResult::notStarted();
        return false;
    }
    using Rule = OperationRow::StateRule;
    using Ffd = OperationRow::Ffd;
    if (!row.checksState)
        return true;

    const ModelData model = InternalObjectSorage::getModelData();
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    if (status.isFiscalized() && !model.serial().isEmpty() && !status.cashboxSerial().isEmpty()
        && model.serial() != status.cashboxSerial()) {
        result = CoreApiResult(ErrFsOfOtherCashbox,
                               tr("Подключенный ФН зарегистрирован с ККТ %1. А ЗН этой ККТ - %2")
                                   .arg(status.cashboxSerial(), model.serial()));
        return false;
    }
    if (row.ffd != Ffd::None && status.supportedFfd() != FFD_1_2) {
        result = fsErrorOr(status, ErrFsFfdNotSupported,
                           tr("Данная версия ККТ работает только с фн, поддерживающим ФФД 1.2"));
        return false;
    }
    if (row.ffd == Ffd::Current && status.isFiscalized() && status.currentFfd() != FFD_1_2) {
        result = fsErrorOr(status, ErrFfdNotSupported,
                           tr("Данная версия ККТ работает только ФФД 1.2. Необходимо выполнить "
                              "перерегистрацию ККТ для поддержки ФФД 1.2"));
        return false;
    }

    switch (row.stateRule) {
    case Rule::Shift:
        return receipts_ && receipts_->checkState(task, result);
    case Rule::ShiftClosed: {
        const CashboxStatus cashbox = data_->getCashboxStatus();
        if (cashbox.fs().isFiscalized() && cashbox.fs().cycleIsOpen()) {
            result = CoreApiResult(ErrCycleAlreadyOpen,
                                   tr("Перед перерегистрации ККТ необходимо закрыть смену"));
            return false;
        }
        return true;
    }
    case Rule::None:
        return true;
    case Rule::OfflineOnly:
        if (!data_->getRegData(false).getOfflineMode()) {
            result =
                CoreApiResult(ErrOfflineOnly, tr("Команда выполняется только в автономном режиме"));
            return false;
        }
        return true;
    case Rule::Unsupported:
        break;
    }
    result = CoreApiResult(ErrUnsupportedCommand, tr("Обработчик команды не реализован"));
    return false;
}

CoreApiResult FrWorkingThread::dispatch(const CoreTransaction &task, const OperationRow &row,
                                        const Cashier &cashier)
{
    if (!row.supported)
        return CoreApiResult(ErrUnsupportedCommand);
    switch (task.operation()) {
    case OpOpenCycle:
        return receipts_->openCycle(task);
    case OpCloseCycle:
        return receipts_->closeCycle(task);
    case OpCalcReport:
        return receipts_->calcReport(task);
    case OpReceipt:
        return receipts_->receipt(task, cashier);
    case OpCorrection:
        return receipts_->correction(task, cashier);
    case OpCheckLabel:
        return receipts_->checkLabel(task);
    case OpCleanLabels:
        return receipts_->cleanLabels(task);
    case OpCashIn:
        return receipts_->cashIn(task);
    case OpCashOut:
        return receipts_->cashOut(task);
    case OpGetCashierNames:
        return cashierNames(task);
    case OpCheckLogin:
        return getLogin(task);
    case OpGetStatus:
        return cashboxStatus(task);
    case OpDownloadCashiers:
        return downloadCashiers(task);
    case OpPrintPreRegReport: {
        FiscalizationController fiscalization(fs_, data_, this);
        return fiscalization.preprint(task);
    }
    case OpFiscalize: {
        FiscalizationController fiscalization(fs_, data_, this);
        return fiscalization.fiscalize(task);
    }
    case OpCloseFs: {
        FiscalizationController fiscalization(fs_, data_, this);
        return fiscalization.closefs(task);
    }
    case OpFindFsDocument:
    case OpFindOfdTicket:
    case OpTlvDocument:
    case OpRegArchiveDocument:
    case OpRegArchiveTlvDocument:
    case OpXReport:
    case OpFsReport:
    case OpCopyDocument:
        return reports(task, cashier);
    case OpCleanFs:
        return fsClean(task);
    case OpGetCounters:
        return counters(task);
    case OpOfdExchange:
        return ofdExchange(task);
    case OpGetOfdSettings:
        return loadOfdSettings(task);
    case OpSetOfdSettings:
        return saveOfdSettings(task);
    case OpGetOfflineNotifications:
        return getOfflineNotifications(task);
    case OpSelfTest:
        return selfTest(task);
    case OpPrintNotPrinted:
        return printNotPrinted(task);
    case OpGetModelData:
        return modelData(task);
    case OpPrintText:
        return printText(task);
    case OpReadSettings:
    case OpWriteSettings:
        if (data_ && data_->configStore())
            return data_->configStore()->processSettingsRequest(task);
        return CoreApiResult(ErrUnsupportedCommand);
    default:
        // No handler: the table marks the operations not supported.
        return CoreApiResult(ErrUnsupportedCommand);
    }
}

CoreApiResult FrWorkingThread::reports(const CoreTransaction &task, const Cashier &cashier)
{
    ReportsController reports(fs_, data_, this);
    switch (task.operation()) {
    case OpFindFsDocument:
        return reports.findFsDocument(task);
    case OpFindOfdTicket:
        return reports.findOfdTicket(task);
    case OpTlvDocument:
        return reports.tlvDocument(task);
    case OpRegArchiveDocument:
        return reports.regArchiveDocument(task);
    case OpRegArchiveTlvDocument:
        return reports.regArchiveTlvDocument(task);
    case OpXReport:
        return reports.xreport(task, cashier);
    case OpFsReport:
        return reports.fsreport(task, cashier);
    case OpCopyDocument:
        return reports.copyDocument(task, cashier);
    default:
        return CoreApiResult(ErrUnsupportedCommand);
    }
}

CoreApiResult FrWorkingThread::getLogin(const CoreTransaction &task)
{
    qWarning().noquote() << "LOGIN" << logInput(task.cashierLogin());
    if (!data_)
        return CoreApiResult::notStarted();
    Cashier cashier;
    if (!data_->getCashier(task.cashierLogin(), task.cashierPassword(), cashier)) {
        // A cashier table the register did not answer whole (its link lost, a reply late)
        // refuses nobody: the log-in's outcome is not known.
        if (!data_->cashiersKnown())
            return CoreApiResult(ErrNoLink);
        return CoreApiResult(ErrAccessDenied, tr("Неверный пароль"));
    }
    return CoreApiResult(Ok, QString(),
                         task.toExt() ? cashier.toMapWithRights(false) : cashier.toMap());
}
