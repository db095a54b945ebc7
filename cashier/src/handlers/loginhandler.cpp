/*
 * Fetches the cashier names for the login screen, checks a login and password, and keeps the
 * session cashier in step with the answer. Both requests fill their transaction by hand, run it
 * through service() inside a startTask task and return it with its result, which processResult
 * then sorts by operation. A good login sets the session cashier twice: in the task, before the
 * status is loaded, and again in processResult.
 */
#include "handlers/loginhandler.h"

#include "client/cashboxconnectioncfg.h"
#include "data/cashier.h"
#include "handlers/uicashboxserviceapi.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "wrappers/sessionwrapper.h"

#include <QTimer>

namespace {

const QString KEY_CASHIERS = QStringLiteral("cashiers");

} // namespace

LoginHandler::LoginHandler(QObject *parent)
    : BaseCoreHandler(parent),
      connection_(new CashboxConnectionCfg(this))
{
    // The 200 ms delay leaves time to connect the signals before the first load. With this as the
    // context, the timer does nothing once the handler is destroyed. Without a valid configuration
    // no names are loaded until reloadCashiers is called.
    if (connection_->cashboxConfigIsValid())
        QTimer::singleShot(RELOAD_DELAY_MS, this, &LoginHandler::reloadCashiers);
}

LoginHandler::~LoginHandler() = default;

QVariantList LoginHandler::cashiersModel() const
{
    return cashiers_;
}

void LoginHandler::reloadCashiers()
{
    emit showBusy(true);
    // Emptied and announced before the request starts, so that names of an earlier load are not
    // offered while it runs.
    cashiers_.clear();
    emit cashiersModelChanged();
    startTask([this]() {
        service()->loadCashboxStatus(false);
        CoreTransaction transaction;
        transaction.setOperation(CoreApiConst::OpGetCashierNames);
        transaction.genUid();
        logTransaction(transaction);
        const CoreApiResult result = service()->exec(transaction);
        logResult(result);
        return TaskResult(transaction, result);
    });
}

void LoginHandler::login(QString login, QString password)
{
    qWarning().noquote() << login;
    emit showBusy(true);
    startTask([this, login, password]() {
        CoreTransaction transaction;
        transaction.setOperation(CoreApiConst::OpCheckLogin);
        transaction.genUid();
        transaction.setCashierLogin(login);
        transaction.setCashierPassword(password);
        logTransaction(transaction);
        const CoreApiResult result = service()->exec(transaction);
        logResult(result);
        if (result.isOk())
            SessionWrapper::setCashier(Cashier(result.data()));
        service()->loadCashboxStatus(false);
        return TaskResult(transaction, result);
    });
}

void LoginHandler::processResult(const CoreTransaction &transaction, const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    if (!result.isOk())
        emit error(result.descr());
    switch (transaction.operation()) {
    case CoreApiConst::OpGetCashierNames:
        // An answer without the key gives an empty list.
        cashiers_ = result.data().value(KEY_CASHIERS).toList();
        emit cashiersModelChanged();
        emit showBusy(false);
        return;
    // The braces end the scope of cashier here; without them the jump to default would cross its
    // initialisation and not compile.
    case CoreApiConst::OpCheckLogin: {
        emit showBusy(false);
        const Cashier cashier(result.data());
        qWarning().noquote() << logInput(cashier.login()) << boolText(cashier.isActive())
                             << boolText(result.isOk()) << logtab << logInput(cashier.name())
                             << logtab << logvariant(maskedForLog(cashier.toMap()));
        // A failed answer carries no cashier: nobody stays logged in.
        SessionWrapper::setCashier(cashier);
        if (result.isOk() && cashier.isValid())
            emit loginned();
        return;
    }
    default:
        BaseCoreHandler::processResult(transaction, result);
    }
}
