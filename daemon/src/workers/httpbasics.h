#ifndef HTTPBASICS_H
#define HTTPBASICS_H

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

Q_DECLARE_LOGGING_CATEGORY(accessLog)

// What the connection guard and the request frame share of HTTP: the Basic credentials, the
// JSON error body and the challenge of a 401, the address a peer is counted under, a request's
// place among those served at once, and the lines an answered or abandoned request leaves in
// the log. It knows nothing of the routes nor of the register.
class HttpBasics
{
public:
    // The challenge of a 401 answer.
    static const QByteArray AUTH_CHALLENGE;
    static constexpr int DEFAULT_MAX_WAITING_REQUESTS = 64;
    static constexpr int DEFAULT_MAX_WAITING_REQUESTS_PER_ADDRESS = 16;

    // A request's place among those being served at once, held for the life of the object:
    // none while maxWaitingRequests requests are served, or maxWaitingRequestsPerAddress from
    // the same peer address (so that one address cannot take them all). A quarter of the
    // places (reservedRequests()) is kept for requests whose "Authorization" value reads as
    // the credentials of a cashier the register has accepted before: the others find none once
    // the rest is taken, so that requests without good credentials, from however many
    // addresses, cannot take them all.
    class ServingSlot
    {
    public:
        explicit ServingSlot(const QHostAddress &peer,
                             const QByteArray &authorization = QByteArray());
        ~ServingSlot();
        ServingSlot(const ServingSlot &) = delete;
        ServingSlot &operator=(const ServingSlot &) = delete;
        bool isHeld() const { return held_; }

    private:
        QHostAddress peer_;
        bool held_ = false;
    };

    // The bound of requests served at once, for the whole process; below 1 the default.
    static void setMaxWaitingRequests(int count);
    // The bound of requests served at once from one peer address; below 1 the default.
    static void setMaxWaitingRequestsPerAddress(int count);
    // The places kept for requests with accepted credentials: a quarter of the bound.
    static int reservedRequests();
    // Notes the register's answer to the log-in of an "Authorization" value, by the cashier
    // it names (its login as the log-in reads it): accepted, the requests whose value reads as
    // the same login and password, however spelt, may take the kept places; refused, those
    // credentials no longer may (another password of the cashier leaves them as they were).
    // One entry a cashier, of keyed hashes alone, for the last MAX_ACCEPTED cashiers accepted.
    static void noteLogIn(const QByteArray &authorization, bool accepted);
    // Whether the value reads as the credentials of a cashier accepted as noted.
    static bool wasAccepted(const QByteArray &authorization);
    static constexpr int MAX_ACCEPTED = 64;

    // The address under which a peer is counted: an IPv4 address mapped into IPv6 as itself,
    // and the IPv6 loopback as the IPv4 one, so that one local client counts once.
    static QHostAddress addressKey(const QHostAddress &peer);

    // The login and password of a Basic "Authorization" value: the text after "Basic ",
    // trimmed, Base64-decoded up to its first zero byte and split at the first colon (a text
    // without one is both). False, both left empty, when the value is not of the Basic kind.
    static bool basicCredentials(const QByteArray &header, QString &login, QString &password);

    // The JSON error body: the message (or the status's phrase) in Latin letters
    // (transliteration::toLatin1), and 0x2000000 plus the status.
    static QByteArray errorJson(int status, const QString &message);
    // The Latin form of a text (transliteration::toLatin).
    static QString transliterate(const QString &text);

    // A body for the log: JSON with every credential member's value as "***", other text
    // with the values of such members blanked out the same way.
    static QString maskedBody(const QByteArray &body);
    // The URL for the log, the values of credential query items as "***".
    static QString logUrl(const QUrl &url);
    // Request headers as the log shows them: credentials left out, outside input escaped.
    static QVariantMap loggedHeaders(const QList<QPair<QByteArray, QByteArray>> &headers);
    // The access line of an answered request: its URL, status and milliseconds, then its
    // headers (as loggedHeaders gives them), body and answer body, masked.
    static void logAccessLine(const QUrl &url, int status, qint64 ms, const QVariantMap &headers,
                              const QByteArray &body, const QByteArray &answer);
    // The log lines of a request whose client went before it was answered: the warning, and
    // the access line with the 503 it would have had. The headers as they are logged (no
    // credentials), the body as it came.
    static void logAbandoned(const QUrl &url, const QVariantMap &headers, const QByteArray &body,
                             qint64 ms);

protected:
    // Only as the base of a class that uses it (the request frame).
    HttpBasics() = default;

private:
    static int maxWaitingRequests_;
    static int maxWaitingRequestsPerAddress_;
    static int runningRequests_;
    static QHash<QHostAddress, int> runningPerAddress_;
};

#endif // HTTPBASICS_H
