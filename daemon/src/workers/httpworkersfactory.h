#ifndef HTTPWORKERSFACTORY_H
#define HTTPWORKERSFACTORY_H

class QHttpServer;
class QString;

// Puts every route of the HTTP API on a server, in a fixed order, and last a rule for the
// server root that answers 404.
class HttpWorkersFactory
{
public:
    HttpWorkersFactory() = delete;

    static void initHttpServer(QHttpServer *server);
    // Whether a request for the decoded path must carry a cashier's log-in: a path of the
    // API's routes (under the prefix, or a version route at the root) that is not one of those
    // served without. Known from the request's head, before its body.
    static bool needsLogIn(const QString &path);
};

#endif // HTTPWORKERSFACTORY_H
