/*
 * Holds the request bookkeeping and text handling that HTTP serving shares. A ServingSlot counts
 * its request in process-wide totals when built and takes it out when destroyed; which requests
 * may use the last quarter of the places depends on the log-ins that noteLogIn() has recorded.
 * Credentials are decoded by basicCredentials() for the recording and the lookup alike, so both
 * see the same pair. The log functions mask bodies and URLs before they write them. Counters,
 * bounds and the list of cashiers are plain statics without a lock, so their callers must share
 * one thread.
 */
#include "workers/httpbasics.h"

#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "utils/transliteration.h"
#include "workers/httpreasonphrases.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(accessLog, "access")

namespace {

const QByteArray BASIC_SCHEME = QByteArrayLiteral("Basic ");
// Lies above the bits of an HTTP status, so OR-ing the two adds them: 404 (0x194) gives 0x2000194,
// or 33554836.
constexpr int ERROR_RESULT_BASE = 0x2000000;
const QString KEY_RESULT = QStringLiteral("result");
const QString KEY_MESSAGE = QStringLiteral("message");

// The cashiers whose credentials the register accepted, the latest last: a keyed hash of the
// login name and one of the credentials as the log-in reads them. The key is the process's own,
// so that the hashes tell nothing outside it.
struct AcceptedCashier
{
    QByteArray login;
    QByteArray credentials;
};

QList<AcceptedCashier> &acceptedCashiers()
{
    static QList<AcceptedCashier> cashiers;
    return cashiers;
}

QByteArray keyedHash(const QByteArray &text)
{
    // Filled once, at the first hash, with eight random 32-bit words. It must stay the same while
    // the process runs: with another key the hashes already in the list would match nothing.
    static const QByteArray key = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                              bytes.size() / int(sizeof(quint32)));
        return bytes;
    }();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(key);
    hash.addData(text);
    return hash.result();
}

// The hashes of the cashier an "Authorization" value names and of its credentials, as the
// log-in reads them: every spelling of the same login and password gives the same. False for a
// value that is not of the Basic kind.
bool cashierHashes(const QByteArray &authorization, AcceptedCashier &hashes)
{
    QString login;
    QString password;
    if (!HttpBasics::basicCredentials(authorization, login, password))
        return false;
    // A login holds no colon: the first one parts it from the password.
    hashes.login = keyedHash(login.toUtf8());
    // A text without a colon is login and password at once, so "anna" and "anna:anna" give the
    // same two hashes.
    hashes.credentials = keyedHash(login.toUtf8() + ':' + password.toUtf8());
    return true;
}

qsizetype indexOfCashier(const QByteArray &login)
{
    const QList<AcceptedCashier> &cashiers = acceptedCashiers();
    for (qsizetype i = 0; i < cashiers.size(); ++i) {
        if (cashiers.at(i).login == login)
            return i;
    }
    return -1;
}

} // namespace

const QByteArray HttpBasics::AUTH_CHALLENGE =
    QByteArrayLiteral("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\"");

int HttpBasics::maxWaitingRequests_ = HttpBasics::DEFAULT_MAX_WAITING_REQUESTS;
int HttpBasics::maxWaitingRequestsPerAddress_ =
    HttpBasics::DEFAULT_MAX_WAITING_REQUESTS_PER_ADDRESS;
// Changed only by the constructor and destructor of ServingSlot, which keep this total equal to
// the sum of the counts per address.
int HttpBasics::runningRequests_ = 0;
QHash<QHostAddress, int> HttpBasics::runningPerAddress_;

HttpBasics::ServingSlot::ServingSlot(const QHostAddress &peer, const QByteArray &authorization)
    : peer_(addressKey(peer))
{
    // The address's own bound comes first and holds for accepted credentials too. value() gives 0
    // for an unknown address without adding an entry, so a refused request leaves no trace in the
    // hash.
    if (runningPerAddress_.value(peer_) >= maxWaitingRequestsPerAddress_)
        return;
    // The kept places are asked for only once the others are taken: the hash is not made for
    // every request.
    if (runningRequests_ >= maxWaitingRequests_
        || (runningRequests_ >= maxWaitingRequests_ - reservedRequests()
            && !wasAccepted(authorization)))
        return;
    ++runningRequests_;
    ++runningPerAddress_[peer_];
    // Set only after both counters have gone up, so the destructor takes back exactly what was
    // counted.
    held_ = true;
}

HttpBasics::ServingSlot::~ServingSlot()
{
    if (!held_)
        return;
    --runningRequests_;
    // An address leaves the hash with its last request; otherwise the hash would grow with every
    // address ever served.
    const auto it = runningPerAddress_.find(peer_);
    if (it != runningPerAddress_.end() && --it.value() <= 0)
        runningPerAddress_.erase(it);
}

void HttpBasics::setMaxWaitingRequests(int count)
{
    // A lower bound ends no request already being served: new ones are refused until enough slots
    // have been given back.
    maxWaitingRequests_ = count > 0 ? count : DEFAULT_MAX_WAITING_REQUESTS;
}

void HttpBasics::setMaxWaitingRequestsPerAddress(int count)
{
    maxWaitingRequestsPerAddress_ = count > 0 ? count : DEFAULT_MAX_WAITING_REQUESTS_PER_ADDRESS;
}

int HttpBasics::reservedRequests()
{
    // With the default of 64 this is 16: from 48 running requests on, a new one needs accepted
    // credentials, and at 64 none gets in. The division rounds down, so a bound below 4 keeps no
    // places.
    return maxWaitingRequests_ / 4;
}

void HttpBasics::noteLogIn(const QByteArray &authorization, bool accepted)
{
    AcceptedCashier hashes;
    if (!cashierHashes(authorization, hashes))
        return;
    QList<AcceptedCashier> &cashiers = acceptedCashiers();
    const qsizetype at = indexOfCashier(hashes.login);
    // Refused: the credentials accepted before no longer hold (a changed password, a removed
    // cashier). A wrong password of a cashier leaves its accepted one as it was.
    if (!accepted) {
        if (at >= 0 && cashiers.at(at).credentials == hashes.credentials)
            cashiers.removeAt(at);
        return;
    }
    // Removing and appending again moves the cashier to the end and replaces an old password's
    // hash. The front is therefore the one accepted longest ago, which the loop below drops first.
    if (at >= 0)
        cashiers.removeAt(at);
    cashiers.append(hashes);
    while (cashiers.size() > MAX_ACCEPTED)
        cashiers.removeFirst();
}

bool HttpBasics::wasAccepted(const QByteArray &authorization)
{
    AcceptedCashier hashes;
    if (!cashierHashes(authorization, hashes))
        return false;
    const qsizetype at = indexOfCashier(hashes.login);
    return at >= 0 && acceptedCashiers().at(at).credentials == hashes.credentials;
}

QHostAddress HttpBasics::addressKey(const QHostAddress &peer)
{
    bool mapped = false;
    const quint32 ipv4 = peer.toIPv4Address(&mapped);
    // The flag is set for a plain IPv4 peer as well, so both forms of one address end in the same
    // key.
    if (mapped)
        return QHostAddress(ipv4);
    QHostAddress key(peer);
    // The scope names the interface, not the peer: left in, one link-local address could be
    // counted under several keys.
    key.setScopeId(QString());
    if (key == QHostAddress(QHostAddress::LocalHostIPv6))
        return QHostAddress(QHostAddress::LocalHost);
    return key;
}

bool HttpBasics::basicCredentials(const QByteArray &header, QString &login, QString &password)
{
    login.clear();
    password.clear();
    if (header.isEmpty() || !header.startsWith(BASIC_SCHEME))
        return false;
    // The decoding skips characters outside the Base64 alphabet, so different header values can
    // yield the same text. This is why the hashes are made from the decoded pair and not from the
    // header.
    QByteArray decoded = QByteArray::fromBase64(header.mid(BASIC_SCHEME.size()).trimmed());
    const qsizetype zero = decoded.indexOf('\0');
    if (zero >= 0)
        decoded.truncate(zero);
    const QString text = QString::fromUtf8(decoded);
    // Only the first colon splits: "anna:a:b" gives the login "anna" and the password "a:b".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    login = colon >= 0 ? text.left(colon) : text;
    password = colon >= 0 ? text.mid(colon + 1) : text;
    return true;
}

QByteArray HttpBasics::errorJson(int status, const QString &message)
{
    QVariantMap map;
    map.insert(KEY_MESSAGE, transliteration::toLatin1(
                                message.isEmpty() ? HttpReasonPhrases::phrase(status) : message));
    map.insert(KEY_RESULT, ERROR_RESULT_BASE | status);
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
}

QString HttpBasics::transliterate(const QString &text)
{
    return transliteration::toLatin(text);
}

QString HttpBasics::maskedBody(const QByteArray &body)
{
    if (body.isEmpty())
        return QString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Parsed JSON is masked by its structure and written anew in compact form, so the log shows
    // equivalent JSON and not the bytes as they came.
    if (error.error == QJsonParseError::NoError && !doc.isNull()) {
        const QVariant masked = logMasked(doc.toVariant());
        return logInput(QJsonDocument::fromVariant(masked).toJson(QJsonDocument::Compact));
    }
    // Not JSON (or broken JSON): blank out what looks like a credential member or form field.
    static const QRegularExpression member(
        QStringLiteral("(\"[^\"]*(?:password|passwd|pin|secret|sessionid)\"\\s*:\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // Group 1 keeps the separator and the name, and the value runs to the next "&" or white space:
    // "user=anna&pin=1234" becomes "user=anna&pin=***".
    static const QRegularExpression field(
        QStringLiteral(
            "((?:^|[&?;\\s])[^=&\\s]*(?:password|passwd|pin|secret|sessionid)=)[^&\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromUtf8(body);
    // The credential word must end the member's name, so "user_pin" matches and "pinned" does not.
    // The value's closing quote is optional, so a string cut off in the middle is blanked as well.
    text.replace(member, QStringLiteral("\\1\"***\""));
    text.replace(field, QStringLiteral("\\1***"));
    return logInput(text);
}

QString HttpBasics::logUrl(const QUrl &url)
{
    QUrlQuery query(url);
    if (query.isEmpty())
        return logInput(url.toString());
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    for (auto &item : items) {
        // The name is decoded before the check, so a percent-encoded spelling is judged as the
        // name it stands for. The items themselves stay encoded, ready to be put back into the
        // query.
        if (isSecretKey(QUrl::fromPercentEncoding(item.first.toUtf8())))
            item.second = QStringLiteral("***");
    }
    query.setQueryItems(items);
    QUrl copy(url);
    copy.setQuery(query);
    return logInput(copy.toString());
}

QVariantMap HttpBasics::loggedHeaders(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QVariantMap logged;
    for (const auto &header : headers) {
        const QString name = QString::fromUtf8(header.first);
        if (!isSecretKey(name))
            logged.insert(logInput(name), logInput(header.second));
    }
    return logged;
}

void HttpBasics::logAccessLine(const QUrl &url, int status, qint64 ms, const QVariantMap &headers,
                               const QByteArray &body, const QByteArray &answer)
{
    // Spares parsing and masking both bodies when the category is switched off.
    if (!accessLog().isWarningEnabled())
        return;
    // The headers are written as given, unlike the URL and the bodies, so the caller must pass
    // them through loggedHeaders() first.
    qCWarning(accessLog).noquote() << logUrl(url) << status << ms << logtab << logvariant(headers)
                                   << logtab << maskedBody(body) << logtab << maskedBody(answer);
}

void HttpBasics::logAbandoned(const QUrl &url, const QVariantMap &headers, const QByteArray &body,
                              qint64 ms)
{
    // This warning does not go through the access category, so it can appear even when access
    // lines are switched off.
    qWarning().noquote() << "HTTP request not answered, its client has gone:" << logUrl(url);
    logAccessLine(url, 503, ms, headers, body, errorJson(503, QString()));
}
