#ifndef HTTPWORKERSFACTORY_H
#define HTTPWORKERSFACTORY_H

class QHttpServer;

// Puts every route of the HTTP API on a server, in a fixed order, and last a rule for the
// server root that answers 404.
class HttpWorkersFactory
{
public:
    HttpWorkersFactory() = delete;

    static void initHttpServer(QHttpServer *server);
};

#endif // HTTPWORKERSFACTORY_H
