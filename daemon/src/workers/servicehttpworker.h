#ifndef SERVICEHTTPWORKER_H
#define SERVICEHTTPWORKER_H

#include "workers/basehttpworker.h"

class QHttpServer;

// The service routes: the log-in check, cashiers, the operator's settings, the debug storage
// clear, the document left unprinted, the register's self-test and the full clear. The full clear is not checked by the
// frame: it demands a Basic header itself and leaves the judgement to the register thread.
class ServiceHttpWorker : public BaseHttpWorker
{
    Q_OBJECT
public:
    explicit ServiceHttpWorker(QObject *parent = nullptr);
    ~ServiceHttpWorker() override;

    static void initRoutes(QHttpServer *server);

    QHttpServerResponse exec(const QHttpServerRequest &request) override;
    bool needAuth(const QHttpServerRequest &request) override;
    // Whether a request for the decoded path needs no log-in here: the full clear reads the
    // credentials itself.
    static bool servesWithoutLogIn(const QString &path);

    QHttpServerResponse execPost(const QHttpServerRequest &request);
    QHttpServerResponse execGet(const QHttpServerRequest &request);

private:
    // The transaction with the operation and the authenticated cashier's login and password.
    CoreTransaction prepared(CoreTransaction transaction,
                             CoreApiConst::RemoteCommand operation) const;
    // Runs the transaction with a fresh uid and answers the result under the key.
    QHttpServerResponse run(CoreTransaction transaction, bool raw, const QString &key);
    QHttpServerResponse login(const QHttpServerRequest &request, bool raw);
    QHttpServerResponse fullClear(const QHttpServerRequest &request, bool raw);
};

#endif // SERVICEHTTPWORKER_H
