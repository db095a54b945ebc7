#ifndef APICONFIG_H
#define APICONFIG_H

#include "cfg/iserviceconfigdata.h"

#include <QString>
#include <QtGlobal>

// The section "API_CONFIG" of "api.cfg": whether the HTTP JSON API (options bit 0) and the UDP
// discovery service (bit 1) run, and on which ports. Other bits are kept but mean nothing.
// The two UDP ports are fixed: they are no keys, and every map read sets them again.
class ApiConfig : public IServiceConfigData
{
public:
    static constexpr qint32 DEFAULT_OPTIONS = 3;
    static constexpr quint16 DEFAULT_HTTP_PORT = 8088;
    static constexpr quint16 DEFAULT_UDP_PORT = 18093;
    static constexpr quint16 DEFAULT_UDP_BROADCAST_PORT = 18095;
    static constexpr qint32 OPTION_HTTP = 0x01;
    static constexpr qint32 OPTION_UDP = 0x02;
    // The HTTP server's bounds under load: requests waiting for the register at once, in all
    // and from one peer address (the next one gets 503), the time-outs of a connection in
    // seconds (its request head, its body, idle between requests), the connections open at
    // once, in all and from one peer address, and the bytes of request bodies being received.
    // A missing key or a value below 1 gives the default.
    static constexpr qint32 DEFAULT_MAX_WAITING_REQUESTS = 64;
    static constexpr qint32 DEFAULT_MAX_WAITING_REQUESTS_PER_ADDRESS = 16;
    static constexpr qint32 DEFAULT_HEAD_TIMEOUT = 30;
    static constexpr qint32 DEFAULT_BODY_TIMEOUT = 60;
    static constexpr qint32 DEFAULT_IDLE_TIMEOUT = 120;
    static constexpr qint32 DEFAULT_MAX_CONNECTIONS = 256;
    static constexpr qint32 DEFAULT_MAX_CONNECTIONS_PER_ADDRESS = 32;
    static constexpr qint64 DEFAULT_MAX_BODIES_IN_FLIGHT = 16 * 1048576;
    // Where discovery answers go unless "udpAnswerAddress" names another address.
    static const QString DEFAULT_UDP_ANSWER_ADDRESS;

    ApiConfig();
    ApiConfig(const ApiConfig &other) = default;
    // A default object read from the map: a key the map lacks becomes 0, not its default.
    explicit ApiConfig(const QVariantMap &map);
    ~ApiConfig() override;

    ApiConfig &operator=(const ApiConfig &other) = default;

    qint32 options() const;
    void setOptions(qint32 options);
    quint16 httpPort() const;
    void setHttpPort(quint16 port);
    quint16 udpPort() const;
    void setUdpPort(quint16 port);
    quint16 udpBroadcastPort() const;
    void setUdpBroadcastPort(quint16 port);

    // The address the HTTP server listens on; empty: every address.
    QString httpAddress() const;
    void setHttpAddress(const QString &address);
    // The address discovery answers are sent to; empty reads as the broadcast address.
    QString udpAnswerAddress() const;
    void setUdpAnswerAddress(const QString &address);

    qint32 maxWaitingRequests() const { return maxWaitingRequests_; }
    void setMaxWaitingRequests(qint32 count) { maxWaitingRequests_ = count; }
    qint32 maxWaitingRequestsPerAddress() const { return maxWaitingRequestsPerAddress_; }
    void setMaxWaitingRequestsPerAddress(qint32 count) { maxWaitingRequestsPerAddress_ = count; }
    qint32 headTimeout() const { return headTimeout_; }
    void setHeadTimeout(qint32 seconds) { headTimeout_ = seconds; }
    qint32 bodyTimeout() const { return bodyTimeout_; }
    void setBodyTimeout(qint32 seconds) { bodyTimeout_ = seconds; }
    qint32 idleTimeout() const { return idleTimeout_; }
    void setIdleTimeout(qint32 seconds) { idleTimeout_ = seconds; }
    qint32 maxConnections() const { return maxConnections_; }
    void setMaxConnections(qint32 count) { maxConnections_ = count; }
    qint32 maxConnectionsPerAddress() const { return maxConnectionsPerAddress_; }
    void setMaxConnectionsPerAddress(qint32 count) { maxConnectionsPerAddress_ = count; }
    qint64 maxBodiesInFlight() const { return maxBodiesInFlight_; }
    void setMaxBodiesInFlight(qint64 bytes) { maxBodiesInFlight_ = bytes; }

    // Bit 0 set and a port other than 0.
    bool isHttpEnabled() const;
    // Bit 1 set and a UDP port other than 0.
    bool isUdpEnabled() const;

    QString sectionName() const override;
    QStringList keys() const override;
    QMap<QString, QString> toStringMap() const override;
    void fromStringMap(const QMap<QString, QString> &map) override;
    QVariantMap toMap() const override;
    void parseMap(const QVariantMap &map) override;

private:
    qint32 options_;
    quint16 httpPort_;
    quint16 udpPort_;
    quint16 udpBroadcastPort_;
    QString httpAddress_;
    QString udpAnswerAddress_;
    qint32 maxWaitingRequests_ = DEFAULT_MAX_WAITING_REQUESTS;
    qint32 maxWaitingRequestsPerAddress_ = DEFAULT_MAX_WAITING_REQUESTS_PER_ADDRESS;
    qint32 headTimeout_ = DEFAULT_HEAD_TIMEOUT;
    qint32 bodyTimeout_ = DEFAULT_BODY_TIMEOUT;
    qint32 idleTimeout_ = DEFAULT_IDLE_TIMEOUT;
    qint32 maxConnections_ = DEFAULT_MAX_CONNECTIONS;
    qint32 maxConnectionsPerAddress_ = DEFAULT_MAX_CONNECTIONS_PER_ADDRESS;
    qint64 maxBodiesInFlight_ = DEFAULT_MAX_BODIES_IN_FLIGHT;
};

#endif // APICONFIG_H
