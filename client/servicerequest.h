#ifndef QUILLON_SERVICEREQUEST_H
#define QUILLON_SERVICEREQUEST_H

#include "client/serviceanswer.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace quillon {

// One HTTP request of the daemon's API for a transaction, and the shape of its answer.
struct ServiceRequest
{
    QByteArray method;
    // From the API prefix on, e.g. "/api350/v1/receipt.json".
    QString path;
    // In the order sent; the values not yet encoded.
    QList<QPair<QString, QString>> query;
    // The JSON body of a POST.
    QByteArray body;
    // Whether the transaction's credentials go with it (HTTP Basic).
    bool withCredentials = false;
    AnswerShape answer;

    // The query as it goes on the line, each value percent-encoded.
    QByteArray encodedQuery() const;
    // The request bytes for the host (as the URL holds it) and port: request line, Host,
    // Authorization where asked, Content-Type and Content-Length with a body, Connection close.
    QByteArray bytes(const QString &host, quint16 port, const CoreTransaction &transaction) const;
};

// The request for the transaction. False when the transaction cannot be sent at all; refusal
// then holds the result: 1 for a code that no route serves, 2 for a missing or bad "cash", 4 for
// credentials that HTTP Basic cannot carry unchanged.
bool buildRequest(const CoreTransaction &transaction, ServiceRequest &request,
                  CoreApiResult &refusal);

} // namespace quillon

#endif // QUILLON_SERVICEREQUEST_H
