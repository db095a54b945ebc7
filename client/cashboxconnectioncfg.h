#ifndef QUILLON_CASHBOXCONNECTIONCFG_H
#define QUILLON_CASHBOXCONNECTIONCFG_H

#include <QObject>
#include <QString>

// The daemon's address as the client library keeps it between runs: one host and port for the
// whole process, read from the application's settings (group "CASHBOX_CONNECTION", keys "host"
// and "port") when first used and written back on each change. Every object reads and writes
// the same pair, from any thread. Without settings the pair is 127.0.0.1:8088.
class CashboxConnectionCfg : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *DEFAULT_HOST = "127.0.0.1";
    static constexpr quint16 DEFAULT_PORT = 8088;

    explicit CashboxConnectionCfg(QObject *parent = nullptr);
    ~CashboxConnectionCfg() override;

    // The host as it was given, untrimmed.
    QString cashboxHost() const;
    quint16 cashboxPort() const;
    void setCashboxHost(const QString &host);
    void setCashboxPort(quint16 port);
    // The trimmed host is not empty and is a valid URL host, and the port is not 0.
    bool cashboxConfigIsValid() const;

    // Both at once, as one reading of the pair.
    static void current(QString &host, quint16 &port);
    static bool isValid(const QString &host, quint16 port);
};

#endif // QUILLON_CASHBOXCONNECTIONCFG_H
