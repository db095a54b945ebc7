#ifndef OFDSETTINGS_H
#define OFDSETTINGS_H

#include <QMap>
#include <QString>
#include <QVariantMap>

// Who the fiscal data operator is and how the daemon reaches it, its marking server and its
// keys server.
class OfdSettings
{
public:
    static constexpr int DEFAULT_TEST_TIMEOUT = 3000;
    static constexpr int DEFAULT_KEYS_TIMEOUT = 30000;
    static constexpr quint32 DEFAULT_QUERY_INTERVAL = 10000;

    // The operators the system knows, by INN.
    static const QMap<QString, OfdSettings> SUPPORTED_OFD;

    OfdSettings();
    OfdSettings(const QString &inn, const QString &address, quint16 port, const QString &dns,
                quint16 queryInterval, const QString &url, const QString &name,
                const QString &shortName);
    OfdSettings(const QString &inn, const QString &address, quint16 port, const QString &dns,
                quint16 queryInterval, const QString &url, const QString &name,
                const QString &shortName, const QString &labelsAddress, quint16 labelsPort,
                const QString &keysAddress, quint16 keysPort);
    // Starts from empty texts and zero numbers, then reads the map.
    explicit OfdSettings(const QVariantMap &map);
    OfdSettings(const OfdSettings &other) = default;
    OfdSettings(OfdSettings &&other) noexcept = default;
    ~OfdSettings() = default;

    OfdSettings &operator=(const OfdSettings &other) = default;
    OfdSettings &operator=(OfdSettings &&other) noexcept = default;

    bool operator==(const OfdSettings &other) const;
    bool operator!=(const OfdSettings &other) const { return !(*this == other); }

    QString inn() const { return inn_; }
    QString address() const { return address_.trimmed(); }
    quint16 port() const { return port_; }
    QString dns() const { return dns_.trimmed(); }
    quint32 queryInterval() const { return queryInterval_; }
    QString url() const { return url_.trimmed(); }
    QString name() const { return name_; }
    // The short name, or the full name when there is none.
    QString shortName() const { return shortName_.isEmpty() ? name_ : shortName_; }
    const QString &labelsAddress() const { return labelsAddress_; }
    quint16 labelsPort() const { return labelsPort_; }
    const QString &keysAddress() const { return keysAddress_; }
    quint16 keysPort() const { return keysPort_; }
    // A stored time-out of 1000 ms or less reads as the default.
    int testTimeout() const;
    int keysTimeout() const;

    void setInn(const QString &inn);
    void setAddress(const QString &address);
    void setPort(const quint16 &port);
    void setDns(const QString &dns);
    void setQueryInterval(const quint32 &interval);
    void setUrl(const QString &url);
    void setName(const QString &name);
    void setShortName(const QString &shortName);
    void setLabelsAddress(const QString &address);
    void setLabelsPort(quint16 port);
    void setKeysAddress(const QString &address);
    void setKeysPort(quint16 port);
    void setTestTimeout(int timeout);
    void setKeysTimeout(int timeout);

    // A server address that is not blank and a port.
    bool isValid() const;

    // Every field but the DNS server, present or not; a missing key gives an empty text or 0.
    void setMap(const QVariantMap &map);
    QVariantMap toMap() const;

private:
    QString inn_;
    QString address_;
    quint16 port_ = 0;
    QString dns_;
    quint32 queryInterval_ = DEFAULT_QUERY_INTERVAL;
    QString url_;
    QString name_;
    QString shortName_;
    QString labelsAddress_;
    quint16 labelsPort_ = 0;
    QString keysAddress_;
    quint16 keysPort_ = 0;
    qint32 testTimeout_ = DEFAULT_TEST_TIMEOUT;
    qint32 keysTimeout_ = DEFAULT_KEYS_TIMEOUT;
};

#endif // OFDSETTINGS_H
