#ifndef HTTPROUTETABLE_H
#define HTTPROUTETABLE_H

#include <QByteArray>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>

// The routes of a server, in the order its router tries them, with the methods each serves and
// those whose requests it reads a body of. Every route is put on the router through it, so that
// the connection guard's head check finds a path's route by the router's own rule: the pattern
// as a regular expression over the whole path, "<arg>" one segment as the router's converter
// reads it, the first match winning.
class HttpRouteTable : public QObject
{
    Q_OBJECT
public:
    using Methods = QHttpServerRequest::Methods;

    struct Route
    {
        QString pattern;
        QRegularExpression path;
        Methods served; // none for a rule that answers every request alike (the root's)
        Methods body; // the methods whose requests it reads a body of
    };

    // The table of the server's routes, made as its child on first use.
    static HttpRouteTable *of(QHttpServer *server);

    // Puts the route on the server's router (no method filter: the worker answers every
    // method) and notes it in the table.
    template<typename Handler>
    static void route(QHttpServer *server, const QString &pattern, Methods served, Methods body,
                      Handler &&handler)
    {
        of(server)->add(server, pattern, served, body);
        server->route(pattern, std::forward<Handler>(handler));
    }

    // Every route, in the order the router tries them.
    const QList<Route> &routes() const { return routes_; }
    // The route the router hands a request of the decoded path to; null when none matches.
    const Route *match(const QString &path) const;
    // The status that refuses a body sent with the method to the path before it is taken: 404
    // without a route (or to the root's) and for a method the route does not serve, as the
    // routes answer such a method, 413 for one it serves without a body; 0 when it reads the
    // body.
    int bodyRefusal(const QByteArray &method, const QString &path) const;
    // 0 when a HEAD of the path is answered as its GET (its route serves GET and answersGet
    // holds, or the path has no route and the GET's 404 answers it), else 405 with the methods
    // the route serves in allow ("POST, OPTIONS").
    int headRefusal(const QString &path, QByteArray &allow, bool answersGet = true) const;
    // The method of a request line's name; Unknown for one the server does not know.
    static QHttpServerRequest::Method method(const QByteArray &name);

private:
    explicit HttpRouteTable(QObject *parent);
    void add(QHttpServer *server, const QString &pattern, Methods served, Methods body);

    QList<Route> routes_;
};

#endif // HTTPROUTETABLE_H
