// Relies on the router of Qt 6.4's HTTP server (QHttpServerRouter): it tries the rules in the
// order they were added and hands a request to the first whose pattern, read as a regular
// expression anchored at both ends, matches the request's decoded path; each "<arg>" of a
// pattern stands for the expression of the converter registered for QString (one path
// segment); a rule added without methods takes every method.
#include "workers/httproutetable.h"

#include <QHttpServerRouter>
#include <QMetaType>

namespace {

using Method = QHttpServerRequest::Method;

struct MethodName
{
    Method method;
    const char *name;
};

// The names the server knows, in the order an "Allow" value lists them.
const MethodName METHOD_NAMES[] = {
    {Method::Get, "GET"},         {Method::Head, "HEAD"},       {Method::Post, "POST"},
    {Method::Put, "PUT"},         {Method::Delete, "DELETE"},   {Method::Patch, "PATCH"},
    {Method::Options, "OPTIONS"}, {Method::Connect, "CONNECT"}, {Method::Trace, "TRACE"},
};

const QString ARG = QStringLiteral("<arg>");

} // namespace

HttpRouteTable::HttpRouteTable(QObject *parent)
    : QObject(parent)
{}

HttpRouteTable *HttpRouteTable::of(QHttpServer *server)
{
    if (!server)
        return nullptr;
    auto *table = server->findChild<HttpRouteTable *>(QString(), Qt::FindDirectChildrenOnly);
    return table ? table : new HttpRouteTable(server);
}

void HttpRouteTable::add(QHttpServer *server, const QString &pattern, Methods served, Methods body)
{
    // As the router makes a rule's expression: each "<arg>" the converter's expression of a
    // text argument in a group, the whole anchored at both ends.
    QString expression = pattern;
    const QString converter = server->router()->converters().value(QMetaType::fromType<QString>());
    for (qsizetype at = expression.indexOf(ARG); at >= 0; at = expression.indexOf(ARG, at))
        expression.replace(at, ARG.size(), QLatin1Char('(') + converter + QLatin1Char(')'));
    if (!expression.startsWith(QLatin1Char('^')))
        expression.prepend(QLatin1Char('^'));
    if (!expression.endsWith(QLatin1Char('$')))
        expression.append(QLatin1Char('$'));
    routes_.append({pattern, QRegularExpression(expression), served, body});
}

const HttpRouteTable::Route *HttpRouteTable::match(const QString &path) const
{
    for (const Route &route : routes_) {
        if (route.path.match(path).hasMatch())
            return &route;
    }
    return nullptr;
}

int HttpRouteTable::bodyRefusal(const QByteArray &name, const QString &path) const
{
    const Route *route = match(path);
    if (!route || !route->served)
        return 404;
    Method requested = method(name);
    // A HEAD is served as its GET.
    if (requested == Method::Head && route->served.testFlag(Method::Get))
        requested = Method::Get;
    if (route->body.testFlag(requested) && requested != Method::Unknown)
        return 0;
    // Every route answers OPTIONS (the request frame does), with no body.
    const Methods served = route->served | Method::Options;
    if (served.testFlag(requested) && requested != Method::Unknown)
        return 413;
    // A method the route does not serve is answered as the routes answer it without a body:
    // not found.
    return 404;
}

int HttpRouteTable::headRefusal(const QString &path, QByteArray &allow, bool answersGet) const
{
    const Route *route = match(path);
    // Without a route (or at the root's) the GET's own 404 answers the HEAD.
    if (!route || !route->served || (answersGet && route->served.testFlag(Method::Get)))
        return 0;
    allow.clear();
    const Methods served = route->served | Method::Options;
    for (const MethodName &known : METHOD_NAMES) {
        if (served.testFlag(known.method))
            allow += (allow.isEmpty() ? "" : ", ") + QByteArray(known.name);
    }
    return 405;
}

QHttpServerRequest::Method HttpRouteTable::method(const QByteArray &name)
{
    for (const MethodName &known : METHOD_NAMES) {
        if (name == known.name)
            return known.method;
    }
    return Method::Unknown;
}
