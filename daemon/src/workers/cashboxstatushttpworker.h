#ifndef CASHBOXSTATUSHTTPWORKER_H
#define CASHBOXSTATUSHTTPWORKER_H

#include "workers/basehttpworker.h"

class QHttpServer;

// The routes that report on the register without changing it: status, model data, counters,
// cashier names and the daemon's own version. The status as JSON, the cashier names and the
// version need no log-in.
class CashboxStatusHttpWorker : public BaseHttpWorker
{
    Q_OBJECT
public:
    explicit CashboxStatusHttpWorker(QObject *parent = nullptr);
    ~CashboxStatusHttpWorker() override;

    static void initRoutes(QHttpServer *server);

    QHttpServerResponse exec(const QHttpServerRequest &request) override;
    bool needAuth(const QHttpServerRequest &request) override;
    // Whether a request for the decoded path needs no log-in here.
    static bool servesWithoutLogIn(const QString &path);
    // Whether the decoded path is one of the routes at the server root (the two versions).
    static bool isRootRoute(const QString &path);

    // The build time of the program, as "buildDt" gives it.
    static QDateTime buildDateTime();

private:
    QHttpServerResponse modelDataResponse(bool raw);
    QHttpServerResponse countersResponse(const QHttpServerRequest &request, int type,
                                         const QString &key);
};

#endif // CASHBOXSTATUSHTTPWORKER_H
