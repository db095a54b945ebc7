#ifndef HTTPWORKERSFACTORY_H
#define HTTPWORKERSFACTORY_H

#include "workers/httpconnectionguard.h"

class QHttpServer;
class QString;

// Puts every route of the HTTP API on a server, in a fixed order, and last a rule for the
// server root that answers 404; and gives the connection guard the head check of those routes.
class HttpWorkersFactory
{
public:
    HttpWorkersFactory() = delete;

    static void initHttpServer(QHttpServer *server);
    // What the guard in front of the server asks before a request's body: whether the route
    // the server's router finds for it takes a body by its method (HttpRouteTable), whether it
    // needs a log-in, and the log-in itself, run through the service API.
    static HttpHeadCheck headCheck(QHttpServer *server);
    // Whether a request for the decoded path must carry a cashier's log-in: a path of the
    // API's routes (under the prefix, or a version route at the root) that is not one of those
    // served without. Known from the request's head, before its body.
    static bool needsLogIn(const QString &path);
};

#endif // HTTPWORKERSFACTORY_H
