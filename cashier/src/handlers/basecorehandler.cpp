/*
 * Carries the requests of the handlers from the GUI thread to the service and their results back.
 * startTask runs a request function on a pool thread, taskFinished collects its pair, and the pair
 * goes first to the DocumentLife object and then, unless that object claims it, to the virtual
 * processResult. DocumentLife starts its own requests through the same startTask, so a single
 * fiscal document may take several rounds before answered brings its result to processResult. The
 * constructor ties these signals together, and the destructor must end the requests while the
 * objects they use still exist.
 */
#include "handlers/basecorehandler.h"

#include "handlers/uicashboxserviceapi.h"
#include "utils/logsafe.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QMetaMethod>

namespace {

const QString KEY_CYCLE_COUNTERS = QStringLiteral("cycleCounters");
const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");
const QString KEY_TYPE = QStringLiteral("type");

constexpr int COUNTERS_CYCLE = 0;
constexpr int COUNTERS_FS = 1;

} // namespace

BaseCoreHandler::BaseCoreHandler(QObject *parent)
    : QObject(parent),
      service_(new UiCashboxServiceApi(this)),
      session_(new SessionWrapper(this))
{
    life_ = new DocumentLife(
        [this](CoreApiConst::RemoteCommand operation, const QVariantMap &params,
               const DocumentLife::Options &options) {
            // The operation, parameters and options are captured by value: the function runs later
            // on a pool thread, when the caller's references are gone.
            startTask([this, operation, params, options]() {
                return sessionRequest(operation, params, options);
            });
        },
        this);
    // A pointer to a virtual member calls the override, so a derived handler gets a document's
    // answer in its own processResult, just like any other result.
    connect(life_, &DocumentLife::answered, this, &BaseCoreHandler::processResult);
    connect(life_, &DocumentLife::told, this, &BaseCoreHandler::earlierDocumentMade);
    connect(life_, &DocumentLife::asked, this,
            [this](const QString &text, const QString &goOn, const QString &stop) {
                // A window that asks nothing stops: nothing is signed unasked.
                if (!isSignalConnected(QMetaMethod::fromSignal(&BaseCoreHandler::documentAsked))) {
                    emit error(text);
                    // This calls back into DocumentLife while it is still emitting asked. That
                    // works because ask() sets its step and question before the signal.
                    life_->choose(false);
                    return;
                }
                emit documentAsked(text, goOn, stop);
            });
    connect(life_, &DocumentLife::named, this, &BaseCoreHandler::documentNamed);
    connect(life_, &DocumentLife::failed, this, &BaseCoreHandler::error);
    // A life that ends without an answer never reaches processResult, so the busy state is cleared
    // here.
    connect(life_, &DocumentLife::idle, this, [this]() { emit showBusy(false); });
    connect(life_, &DocumentLife::keptMade, this, &BaseCoreHandler::keptDocumentMade);
    connect(life_, &DocumentLife::keptOpen, this, &BaseCoreHandler::keptDocumentOpen);
    connect(life_, &DocumentLife::keptLearnt, this, &BaseCoreHandler::keptDocumentsLearnt);
}

// The derived part is already destroyed when this runs, and a request may still be at work. A
// request function must therefore use members of this class only, such as service() and
// sessionRequest(). The service and session objects are children, deleted later by QObject's
// destructor.
BaseCoreHandler::~BaseCoreHandler()
{
    // A request not yet started is skipped; one running is waited for. Its watcher goes without
    // a signal, so no result reaches a handler half destroyed.
    tasks_.dropAll(this);
}

SessionWrapper *BaseCoreHandler::session() const
{
    return session_;
}

UiCashboxServiceApi *BaseCoreHandler::service() const
{
    return service_;
}

const char *BaseCoreHandler::boolText(bool value)
{
    return value ? "true" : "false";
}

QVariant BaseCoreHandler::maskedForLog(const QVariantMap &map)
{
    return logMaskedInput(QVariant(map));
}

void BaseCoreHandler::logTransaction(const CoreTransaction &transaction)
{
    RequestTasks::logTransaction(transaction);
}

void BaseCoreHandler::logResult(const CoreApiResult &result)
{
    RequestTasks::logResult(result);
}

void BaseCoreHandler::startTask(const Task &task)
{
    emit showBusy(true);
    tasks_.start(task, this, &BaseCoreHandler::taskFinished);
}

void BaseCoreHandler::taskFinished()
{
    qWarning() << sender() << static_cast<QFutureWatcher<TaskResult> *>(sender());
    const TaskResult pair = tasks_.finish(sender());
    // A claimed answer ends here: the busy state stays on while look-ups follow one another, and
    // processResult sees only what DocumentLife hands on itself.
    if (life_->take(pair.first, pair.second))
        return;
    processResult(pair.first, pair.second);
}

void BaseCoreHandler::sendDocument(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                                   const std::function<void(CoreTransaction &)> &options,
                                   qint64 total)
{
    life_->send(operation, params, options, total);
}

void BaseCoreHandler::newDocumentScreen()
{
    life_->newScreen();
}

void BaseCoreHandler::chooseDocument(bool goOn)
{
    life_->choose(goOn);
}

void BaseCoreHandler::learnKept()
{
    life_->learnKept();
}

void BaseCoreHandler::toastError(const QString &msg)
{
    emit error(msg);
}

BaseCoreHandler::TaskResult
BaseCoreHandler::sessionRequest(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                                const std::function<void(CoreTransaction &)> &options,
                                LogParts log) const
{
    CoreTransaction transaction;
    transaction.setCashierLogin(SessionWrapper::cashier().login());
    transaction.setCashierPassword(SessionWrapper::cashier().password());
    transaction.setOperation(operation);
    if (!params.isEmpty())
        transaction.setParams(params);
    // The options come after the common fields, so they can override them. This is also how a
    // document gets its external id.
    if (options)
        options(transaction);
    transaction.genUid();
    if (log == LogParts::Both)
        logTransaction(transaction);
    // The status is reloaded after a failure too, since the load stands first in the condition
    // below. It ends before the pair is returned, so the GUI thread handles the result after the
    // reload.
    const CoreApiResult result = service_->exec(transaction);
    if (log != LogParts::None)
        logResult(result);
    // A document made as the daemon stops leaves no status to load: the shift's state shown is
    // then the one its answer tells.
    if (!service_->loadCashboxStatus(false).isOk() && result.isOk())
        CashboxStatusWrapper::followDocument(result.data());
    return TaskResult(transaction, result);
}

void BaseCoreHandler::processResult(const CoreTransaction &transaction, const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    if (!result.isOk())
        emit error(result.descr());
    emit showBusy(false);
    if (transaction.operation() != CoreApiConst::OpGetCounters || !result.isOk())
        return;
    const QVariantMap data = result.data();
    // The answer has one of three shapes: counters under a key of their own for the cycle or the
    // storage, or the counters map itself told apart by "type". There 0 or a missing type means
    // cycle counters, and another value, such as 1, storage counters.
    if (data.contains(KEY_CYCLE_COUNTERS))
        emit cycleCountersLoaded(data.value(KEY_CYCLE_COUNTERS).toMap());
    else if (data.contains(KEY_FS_COUNTERS))
        emit fsCountersLoaded(data.value(KEY_FS_COUNTERS).toMap());
    else if (data.value(KEY_TYPE, 0).toInt() == COUNTERS_CYCLE)
        emit cycleCountersLoaded(data);
    else
        emit fsCountersLoaded(data);
}

void BaseCoreHandler::getCycleCounters()
{
    getCounters(COUNTERS_CYCLE);
}

void BaseCoreHandler::getFsCounters()
{
    getCounters(COUNTERS_FS);
}

void BaseCoreHandler::getCounters(int type)
{
    emit showBusy(true);
    startTask([this, type]() {
        return sessionRequest(CoreApiConst::OpGetCounters, QVariantMap{{KEY_TYPE, type}});
    });
}
