/*
 * Carries a transaction to the daemon and back: exec builds the request, checks the stored
 * address, runs the exchange and decodes the answer, then stamps the uid and logs the call. A
 * failure on the way fills the result and skips the remaining network steps, but the uid and the
 * log line still follow. The loading operations go through execSimple to exec, and some then pass
 * the data to the virtual hooks. exec works on locals alone and takes the address afresh on each
 * call.
 */
#include "client/cashboxserviceapi.h"

#include "client/cashboxconnectioncfg.h"
#include "client/httpexchange.h"
#include "client/serviceanswer.h"
#include "client/servicerequest.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

QString noAnswerText()
{
    return QCoreApplication::translate("CashboxServiceApi",
                                       "Нет ответа от сервиса, результат операции неизвестен");
}

// No padding: 14 gives "0xe".
QString hexCode(quint32 code)
{
    return QStringLiteral("0x") + QString::number(code, 16);
}

} // namespace

CashboxServiceApi::CashboxServiceApi(QObject *parent)
    : QObject(parent)
{}

CashboxServiceApi::~CashboxServiceApi() = default;

CoreApiResult CashboxServiceApi::exec(CoreTransaction transaction)
{
    QElapsedTimer clock;
    clock.start();
    // Only the test trims: a uid with spaces around it is sent as given. The caller learns a
    // generated uid from the result.
    if (transaction.uid().trimmed().isEmpty())
        transaction.genUid();
    // A time-out of 0 or below becomes 30000 ms; 5000 stays 5000.
    const int timeoutMs = transaction.timeout() > 0 ? transaction.timeout() : DEFAULT_TIMEOUT_MS;

    // The model route needs a cashier; without one the model comes from the open status route.
    const bool modelFromStatus = transaction.operation() == CoreApiConst::OpGetModelData
                                 && transaction.cashierLogin().isEmpty();
    // Only this copy changes its operation, so the log line below still names the operation that
    // was asked for, beside the status route's path.
    CoreTransaction sent = transaction;
    if (modelFromStatus)
        sent.setOperation(CoreApiConst::OpGetStatus);

    quillon::ServiceRequest request;
    CoreApiResult result;
    // Stays 0, and is logged so, when no exchange ran or no whole answer came.
    int status = 0;
    if (quillon::buildRequest(sent, request, result)) {
        QString host;
        quint16 port = 0;
        // The check and the connection use this one reading, so a setter on another thread cannot
        // change the address between them.
        CashboxConnectionCfg::current(host, port);
        if (!CashboxConnectionCfg::isValid(host, port)) {
            result = CoreApiResult(CoreApiConst::ErrServiceAccess, QString());
        } else {
            // The exported file stays in the daemon's folder: its bytes are not needed here.
            const quillon::HttpExchange exchange = quillon::HttpExchange::run(
                host.trimmed(), port, request.bytes(host.trimmed(), port, sent), timeoutMs,
                request.answer.form == quillon::AnswerForm::File
                    ? quillon::HttpExchange::Body::Dropped
                    : quillon::HttpExchange::Body::Kept);
            status = exchange.status;
            // Both failures carry the same code and differ only in the description, so the
            // no-answer text must not become empty.
            switch (exchange.outcome) {
            case quillon::HttpExchange::Outcome::NotSent:
                result = CoreApiResult(CoreApiConst::ErrServiceAccess, QString());
                break;
            case quillon::HttpExchange::Outcome::NoAnswer:
                result = CoreApiResult(CoreApiConst::ErrServiceAccess, noAnswerText());
                break;
            case quillon::HttpExchange::Outcome::Answered:
                result = quillon::decodeAnswer(exchange.status, exchange.body, request.answer);
                break;
            }
        }
    }
    // The caller asked for the model, so a successful status is cut down to that part, in its
    // external form whatever the transaction's toExt says. A failure keeps its data as decoded.
    if (modelFromStatus && result.isOk())
        result.setData(CashboxStatus(result.data()).modelData().toExtMap());
    // Set last, because the branches above replace the whole result and would lose it.
    result.setUid(transaction.uid());

    qWarning().noquote() << "exec" << hexCode(transaction.operation())
                         << (request.method.isEmpty() ? QByteArray("-") : request.method)
                         << (request.path.isEmpty() ? QStringLiteral("-") : request.path)
                         << (request.query.isEmpty() ? QByteArray("-") : request.encodedQuery())
                         << "status" << status << "result" << hexCode(result.result())
                         << clock.elapsed() << "ms"
                         << "timeout" << timeoutMs;
    return result;
}

// Judges only the form of the address and opens no connection, so true does not mean that the
// daemon is running.
bool CashboxServiceApi::isReady() const
{
    QString host;
    quint16 port = 0;
    CashboxConnectionCfg::current(host, port);
    return CashboxConnectionCfg::isValid(host, port);
}

CoreApiResult CashboxServiceApi::loadCashierNames()
{
    return execSimple(CoreApiConst::OpGetCashierNames, false);
}

// The answer's data is read as a status and reaches the hook only on success, unlike in
// loadCashboxStatus().
CoreApiResult CashboxServiceApi::writeSerial(CoreTransaction transaction)
{
    const CoreApiResult result = exec(transaction);
    if (!result.isOk())
        return result;
    cashboxStatusLoaded(CashboxStatus(result.data()));
    qWarning().noquote() << "writeSerial" << logvariant(result.toMap());
    return result;
}

CoreApiResult CashboxServiceApi::loadCashboxStatus(bool toExt)
{
    const CoreApiResult result = execSimple(CoreApiConst::OpGetStatus, toExt);
    cashboxStatusLoaded(CashboxStatus(result.data()));
    return result;
}

// Does not call cashboxStatusLoaded(), and a failure is not reported: the model is then built from
// whatever data the failed result holds.
ModelData CashboxServiceApi::loadModelData(bool toExt)
{
    return CashboxStatus(execSimple(CoreApiConst::OpGetStatus, toExt).data()).modelData();
}

CoreApiResult CashboxServiceApi::loadReceiptData()
{
    // The hook gets the data without a check of the result, so it must cope with that of a failed
    // request.
    const CoreApiResult result = execSimple(CoreApiConst::OpGetReceiptData, false);
    receiptDataLoaded(result.data());
    return result;
}

// exec is virtual, so an override in a subclass also receives the loading operations.
CoreApiResult CashboxServiceApi::execSimple(CoreApiConst::RemoteCommand operation, bool toExt)
{
    CoreTransaction transaction;
    transaction.setOperation(operation);
    transaction.setToExt(toExt);
    transaction.genUid();
    return exec(transaction);
}
