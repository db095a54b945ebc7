#ifndef REPORTSHTTPWORKER_H
#define REPORTSHTTPWORKER_H

#include "workers/basehttpworker.h"

class QHttpServer;

// The routes that read documents back from the storage's archive and print copies of them:
// find a document or its operator ticket, a document as TLV, a registration report, a copy,
// and the export of the notifications made offline (as the raw file or as a ZIP archive).
// Every route needs a log-in; the archive routes answer GET only.
class ReportsHttpWorker : public BaseHttpWorker
{
    Q_OBJECT
public:
    explicit ReportsHttpWorker(QObject *parent = nullptr);
    ~ReportsHttpWorker() override;

    static void initRoutes(QHttpServer *server);

    QHttpServerResponse exec(const QHttpServerRequest &request) override;
    QHttpServerResponse execGet(const QHttpServerRequest &request);
    QHttpServerResponse execPost(const QHttpServerRequest &request);
    // Fills the transaction from a GET of an archive route and returns true; otherwise sets
    // the answer (404) and returns false.
    bool getReqToTransaction(const QHttpServerRequest &request, CoreTransaction &transaction,
                             QHttpServerResponse &response);
    QHttpServerResponse offlineNotifications(const QHttpServerRequest &request);

private:
    QHttpServerResponse exportResponse(const QString &fileName, bool zip);
};

#endif // REPORTSHTTPWORKER_H
