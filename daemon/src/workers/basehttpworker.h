#ifndef BASEHTTPWORKER_H
#define BASEHTTPWORKER_H

#include "data/cashier.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "workers/httpbasics.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonParseError>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class CashboxServiceApi;
class GuardedHttpSocket;
class HttpCashboxServiceApi;

// The frame of every HTTP route: one worker object serves one request. It answers CORS
// pre-flight requests, checks Basic authentication with a log-in transaction, hands the
// request to the route's own exec, gives an empty error answer a JSON body and writes the
// access-log line. It also holds what the routes share: the path prefix, the query reader and
// the two JSON envelopes of service results. What the connection guard shares of it (the
// credentials, the error body, the serving slot, the log lines) is HttpBasics'.
class BaseHttpWorker : public QObject, public HttpBasics
{
    Q_OBJECT
public:
    // A route's name under the API prefix and the operation it leads to.
    using OperationRoute = QPair<QString, CoreApiConst::RemoteCommand>;

    explicit BaseHttpWorker(QObject *parent = nullptr);
    ~BaseHttpWorker() override;

    // Serves the request. While maxWaitingRequests requests are being served (each may wait
    // for the register), or maxWaitingRequestsPerAddress from the request's peer address, the
    // next is answered 503 at once. A request whose connection goes while it waits stops
    // there: it starts nothing more, and is not answered.
    QHttpServerResponse operator()(const QHttpServerRequest &request);
    // The log-in transaction of a Basic "Authorization" value, run through the service API:
    // error 14 without one, else the register's answer (the cashier's record as its data),
    // which the serving slots take note of when it accepts or refuses (14). Any other failure
    // tells nothing of the credentials: the lost link (0x1FD) is given as it came, every other
    // one as CoreApiResult::notStarted, and neither is noted.
    static CoreApiResult logIn(CashboxServiceApi &api, const QByteArray &authorization);
    // Abandons the waits of the service API once the connection has gone (at once when it
    // has): a request's, or its head's log-in.
    static void followConnection(CashboxServiceApi &api, GuardedHttpSocket *connection);

    virtual QHttpServerResponse exec(const QHttpServerRequest &request) = 0;
    virtual QHttpServerResponse options();
    virtual void addCorsHeaders(QHttpServerResponse &response);
    virtual CoreApiResult checkAuth(const QHttpServerRequest &request);
    virtual bool needAuth(const QHttpServerRequest &request);
    virtual QHttpServerResponse documentResponse(const CoreApiResult &result);
    virtual QHttpServerResponse resultResponse(const CoreApiResult &result, bool raw,
                                               const QString &key);
    // The HTML page that lists the plain files of the folder at path, each as a picture and a
    // link under baseUrl, below the register's model header.
    virtual QHttpServerResponse fileListHtml(const QString &path, const QString &baseUrl);
    // The JSON array of the folder's plain files: name, size and the url under baseUrl.
    virtual QHttpServerResponse fileListJson(const QString &path, const QString &baseUrl);

    // Serves a file of the folder named by the last segment of the request's path, the HTML
    // listing of the folder (for an empty name or the route word), or the JSON listing (for
    // "list.json" in any letter case). A name that would reach outside the folder answers
    // 404, as a missing file does.
    QHttpServerResponse downloadFile(const QString &folder, const QString &routeWord,
                                     const QHttpServerRequest &request);
    // Stores the request's body as the file of the folder named by the last segment of the
    // request's path. The declared length must lie between 1 and sizeLimit and match the
    // body; the file is replaced whole or not at all.
    QHttpServerResponse uploadFile(const QString &folder, const QString &routeWord,
                                   qint32 sizeLimit, const QHttpServerRequest &request);
    // The whole file as a download (404 when it cannot be read), with the headers that keep a
    // browser from running what it holds.
    static QHttpServerResponse fileResponse(const QString &path);

    // "/api350/v1/" followed by the name.
    static QString apiPath(const QString &name);
    // The query items of the URL, keys in lower case; a later key replaces an earlier one.
    static QMap<QString, QString> queryItems(const QHttpServerRequest &request);
    // The request's URL path, fully decoded.
    static QString decodedPath(const QHttpServerRequest &request);
    // Whether the query asks for the raw answer: "raw" is a non-zero decimal integer.
    static bool rawFlag(const QHttpServerRequest &request);
    static bool rawFlag(const QMap<QString, QString> &query);
    // A transaction with the query's flags (external form unless "raw"); query gets the map.
    static CoreTransaction queryToTransaction(const QHttpServerRequest &request,
                                              QMap<QString, QString> &query);
    // Whether a query value switches a flag on: a non-zero decimal integer or "true" in any
    // letter case.
    static bool isOnValue(const QString &value);
    static QVariantMap lowerCaseHeaders(const QHttpServerRequest &request);
    // The body read as JSON, its top level as a map: an array gives the empty map, and so does
    // a body that is not JSON, which error tells.
    static QVariantMap jsonBodyMap(const QByteArray &body, QJsonParseError &error);
    // The value of a header, its name matched in any letter case.
    static QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name);

protected:
    // The operation of the first route whose path the request's path (decoded, in lower case)
    // begins with; 0 when none does.
    static quint32 routeOperation(const QHttpServerRequest &request,
                                  const QList<OperationRoute> &routes);

    HttpCashboxServiceApi *api() const { return api_; }
    const Cashier &cashier() const { return cashier_; }
    static QHttpServerResponse jsonResponse(const QVariantMap &map);
    // The 401 answer with the Basic challenge; an empty message gives the status's phrase.
    static QHttpServerResponse unauthorizedResponse(const QString &message);

private:
    // The answer of a request whose client went while it was served: never sent, but its
    // access line is written as for any other request, so the log keeps what was asked.
    QHttpServerResponse abandonedResponse(const QHttpServerRequest &request, qint64 ms) const;
    void logAccess(const QHttpServerRequest &request, const QHttpServerResponse &response,
                   qint64 ms) const;

    HttpCashboxServiceApi *api_;
    Cashier cashier_;
    // The connection the request came on, while it is served.
    QPointer<GuardedHttpSocket> connection_;
};

#endif // BASEHTTPWORKER_H
