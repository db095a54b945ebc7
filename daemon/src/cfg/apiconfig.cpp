/*
 * Holds the settings of the HTTP and UDP services and converts them between typed fields and two
 * map forms, one of texts and one of variants. Both ways of reading end in parseMap, which assigns
 * every field, so defaults and limits are applied in one place. The key list and the two map
 * writers name the same twelve keys and have to be changed together with parseMap, because a
 * settings store walks the key list and exchanges the values as a map. The UDP ports stay outside
 * all of these.
 */
#include "cfg/apiconfig.h"

#include <limits>

namespace {

const QString SECTION_NAME = QStringLiteral("API_CONFIG");
const QString KEY_OPTIONS = QStringLiteral("options");
const QString KEY_HTTP_PORT = QStringLiteral("httpPort");
const QString KEY_HTTP_ADDRESS = QStringLiteral("httpAddress");
const QString KEY_UDP_ANSWER_ADDRESS = QStringLiteral("udpAnswerAddress");
const QString KEY_MAX_WAITING_REQUESTS = QStringLiteral("maxWaitingRequests");
const QString KEY_MAX_WAITING_REQUESTS_PER_ADDRESS = QStringLiteral("maxWaitingRequestsPerAddress");
const QString KEY_HEAD_TIMEOUT = QStringLiteral("headTimeout");
const QString KEY_BODY_TIMEOUT = QStringLiteral("bodyTimeout");
const QString KEY_IDLE_TIMEOUT = QStringLiteral("idleTimeout");
const QString KEY_MAX_CONNECTIONS = QStringLiteral("maxConnections");
const QString KEY_MAX_CONNECTIONS_PER_ADDRESS = QStringLiteral("maxConnectionsPerAddress");
const QString KEY_MAX_BODIES_IN_FLIGHT = QStringLiteral("maxBodiesInFlight");

// The value as an int; 0 when it is missing or does not convert.
int intOf(const QVariant &value)
{
    bool ok = false;
    const int result = value.toInt(&ok);
    // For the options a 0 switches both services off, and for the HTTP port it switches HTTP off,
    // so an unreadable text such as "80a" disables and does not fall back to a default.
    return ok ? result : 0;
}

// A bound of the HTTP server: a positive decimal integer, else the default.
template<typename T>
T boundOf(const QVariant &value, T fallback)
{
    bool ok = false;
    // Reading 64 bits first lets a value too large for T be seen as such: 3000000000 for a qint32
    // is above 2147483647 and gives the fallback, where a direct cast would wrap.
    const qlonglong result = value.toLongLong(&ok);
    if (!ok || result < 1 || result > std::numeric_limits<T>::max())
        return fallback;
    return T(result);
}

} // namespace

const QString ApiConfig::DEFAULT_UDP_ANSWER_ADDRESS = QStringLiteral("255.255.255.255");

// The HTTP address starts empty, and the server's bounds take their defaults from the initialisers
// in the class.
ApiConfig::ApiConfig()
    : options_(DEFAULT_OPTIONS),
      httpPort_(DEFAULT_HTTP_PORT),
      udpPort_(DEFAULT_UDP_PORT),
      udpBroadcastPort_(DEFAULT_UDP_BROADCAST_PORT),
      udpAnswerAddress_(DEFAULT_UDP_ANSWER_ADDRESS)
{}

ApiConfig::ApiConfig(const QVariantMap &map)
    : ApiConfig()
{
    // During construction this call reaches ApiConfig's own parseMap, even when the object is the
    // base part of a derived class.
    parseMap(map);
}

ApiConfig::~ApiConfig() = default;

qint32 ApiConfig::options() const
{
    return options_;
}

void ApiConfig::setOptions(qint32 options)
{
    options_ = options;
}

quint16 ApiConfig::httpPort() const
{
    return httpPort_;
}

void ApiConfig::setHttpPort(quint16 port)
{
    httpPort_ = port;
}

quint16 ApiConfig::udpPort() const
{
    return udpPort_;
}

// The port set here lasts until the next map is read, which puts the default back; no map form
// carries it out.
void ApiConfig::setUdpPort(quint16 port)
{
    udpPort_ = port;
}

quint16 ApiConfig::udpBroadcastPort() const
{
    return udpBroadcastPort_;
}

void ApiConfig::setUdpBroadcastPort(quint16 port)
{
    udpBroadcastPort_ = port;
}

QString ApiConfig::httpAddress() const
{
    return httpAddress_;
}

// Stored as given, while parseMap trims the text it reads.
void ApiConfig::setHttpAddress(const QString &address)
{
    httpAddress_ = address;
}

QString ApiConfig::udpAnswerAddress() const
{
    return udpAnswerAddress_;
}

void ApiConfig::setUdpAnswerAddress(const QString &address)
{
    udpAnswerAddress_ = address;
}

bool ApiConfig::isHttpEnabled() const
{
    // Options 2 with port 8088 gives 2 & 1 = 0, so HTTP is off although the port is set.
    return (options_ & OPTION_HTTP) && httpPort_ != 0;
}

bool ApiConfig::isUdpEnabled() const
{
    // After a map was read the port is the default and not 0, so the option bit alone decides.
    return (options_ & OPTION_UDP) && udpPort_ != 0;
}

QString ApiConfig::sectionName() const
{
    return SECTION_NAME;
}

QStringList ApiConfig::keys() const
{
    // A key left out here is neither saved to nor loaded from a settings file, even if the map
    // forms know it.
    return {KEY_OPTIONS,
            KEY_HTTP_PORT,
            KEY_HTTP_ADDRESS,
            KEY_UDP_ANSWER_ADDRESS,
            KEY_MAX_WAITING_REQUESTS,
            KEY_HEAD_TIMEOUT,
            KEY_BODY_TIMEOUT,
            KEY_IDLE_TIMEOUT,
            KEY_MAX_CONNECTIONS,
            KEY_MAX_BODIES_IN_FLIGHT,
            KEY_MAX_WAITING_REQUESTS_PER_ADDRESS,
            KEY_MAX_CONNECTIONS_PER_ADDRESS};
}

// The texts are plain decimal numbers, which fromStringMap can read back. A bound set to 0 through
// its setter does not survive the round trip: it returns as its default.
QMap<QString, QString> ApiConfig::toStringMap() const
{
    QMap<QString, QString> map;
    map.insert(KEY_OPTIONS, QString::number(options_));
    map.insert(KEY_HTTP_PORT, QString::number(httpPort_));
    map.insert(KEY_HTTP_ADDRESS, httpAddress_);
    map.insert(KEY_UDP_ANSWER_ADDRESS, udpAnswerAddress_);
    map.insert(KEY_MAX_WAITING_REQUESTS, QString::number(maxWaitingRequests_));
    map.insert(KEY_HEAD_TIMEOUT, QString::number(headTimeout_));
    map.insert(KEY_BODY_TIMEOUT, QString::number(bodyTimeout_));
    map.insert(KEY_IDLE_TIMEOUT, QString::number(idleTimeout_));
    map.insert(KEY_MAX_CONNECTIONS, QString::number(maxConnections_));
    map.insert(KEY_MAX_BODIES_IN_FLIGHT, QString::number(maxBodiesInFlight_));
    map.insert(KEY_MAX_WAITING_REQUESTS_PER_ADDRESS,
               QString::number(maxWaitingRequestsPerAddress_));
    map.insert(KEY_MAX_CONNECTIONS_PER_ADDRESS, QString::number(maxConnectionsPerAddress_));
    return map;
}

void ApiConfig::fromStringMap(const QMap<QString, QString> &map)
{
    // A text converts as a decimal integer or not at all: the same rule as for a map.
    QVariantMap values;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        values.insert(it.key(), it.value());
    parseMap(values);
}

QVariantMap ApiConfig::toMap() const
{
    QVariantMap map;
    map.insert(KEY_OPTIONS, QVariant(static_cast<int>(options_)));
    map.insert(KEY_HTTP_PORT, QVariant(static_cast<int>(httpPort_)));
    map.insert(KEY_HTTP_ADDRESS, httpAddress_);
    map.insert(KEY_UDP_ANSWER_ADDRESS, udpAnswerAddress_);
    map.insert(KEY_MAX_WAITING_REQUESTS, maxWaitingRequests_);
    map.insert(KEY_HEAD_TIMEOUT, headTimeout_);
    map.insert(KEY_BODY_TIMEOUT, bodyTimeout_);
    map.insert(KEY_IDLE_TIMEOUT, idleTimeout_);
    map.insert(KEY_MAX_CONNECTIONS, maxConnections_);
    map.insert(KEY_MAX_BODIES_IN_FLIGHT, maxBodiesInFlight_);
    map.insert(KEY_MAX_WAITING_REQUESTS_PER_ADDRESS, maxWaitingRequestsPerAddress_);
    map.insert(KEY_MAX_CONNECTIONS_PER_ADDRESS, maxConnectionsPerAddress_);
    return map;
}

// Nothing of the earlier state survives a call. To keep the present value of an absent key, a
// caller has to start from toMap() and overlay the new values.
void ApiConfig::parseMap(const QVariantMap &map)
{
    udpPort_ = DEFAULT_UDP_PORT;
    udpBroadcastPort_ = DEFAULT_UDP_BROADCAST_PORT;
    options_ = intOf(map.value(KEY_OPTIONS));
    // Only the low 16 bits make the port: 70000 becomes 4464.
    httpPort_ = static_cast<quint16>(intOf(map.value(KEY_HTTP_PORT)) & 0xFFFF);
    // A missing key gives an empty text, for the answer address too: the broadcast default is not
    // filled in here.
    httpAddress_ = map.value(KEY_HTTP_ADDRESS).toString().trimmed();
    udpAnswerAddress_ = map.value(KEY_UDP_ANSWER_ADDRESS).toString().trimmed();
    // The type of the default fixes the type and so the upper limit of each bound: the body bytes
    // are checked as qint64, the others as qint32. A text such as "-5" or "abc" gives the default.
    maxWaitingRequests_ =
        boundOf(map.value(KEY_MAX_WAITING_REQUESTS), DEFAULT_MAX_WAITING_REQUESTS);
    headTimeout_ = boundOf(map.value(KEY_HEAD_TIMEOUT), DEFAULT_HEAD_TIMEOUT);
    bodyTimeout_ = boundOf(map.value(KEY_BODY_TIMEOUT), DEFAULT_BODY_TIMEOUT);
    idleTimeout_ = boundOf(map.value(KEY_IDLE_TIMEOUT), DEFAULT_IDLE_TIMEOUT);
    maxConnections_ = boundOf(map.value(KEY_MAX_CONNECTIONS), DEFAULT_MAX_CONNECTIONS);
    maxBodiesInFlight_ = boundOf(map.value(KEY_MAX_BODIES_IN_FLIGHT), DEFAULT_MAX_BODIES_IN_FLIGHT);
    maxWaitingRequestsPerAddress_ = boundOf(map.value(KEY_MAX_WAITING_REQUESTS_PER_ADDRESS),
                                            DEFAULT_MAX_WAITING_REQUESTS_PER_ADDRESS);
    maxConnectionsPerAddress_ =
        boundOf(map.value(KEY_MAX_CONNECTIONS_PER_ADDRESS), DEFAULT_MAX_CONNECTIONS_PER_ADDRESS);
}
