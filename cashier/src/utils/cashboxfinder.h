#ifndef CASHBOXFINDER_H
#define CASHBOXFINDER_H

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

class QTimer;
class QUdpSocket;

// Finds daemons on the local network: broadcasts "searchcashbox350" to UDP port 18093 once a
// second for a minute and collects the answers that come to port 18095, one entry per daemon
// address and HTTP port. The answer port is bound on every address and shared with no process
// of another account (utils/udpportbind.h); a failed bind is logged and the requests still go. Each entry is the daemon's "cashbox350autoconf" object with the
// sender's IPv4 address as "ip" (0.0.0.0 for a sender without one) and "http" (an empty value
// when the answer had none). Any sender is taken: the list shows the addresses and the user
// picks. At most MAX_CASHBOXES entries are kept, each logged once when it comes (cut as
// outside input is); answers beyond them are dropped. The broadcast address is the setting "DISCOVERY/broadcastAddress" of the
// application's settings (255.255.255.255 by default). Runs on the thread that owns it.
class CashboxFinder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList cashboxes READ cashboxes NOTIFY cashboxesChanged)
public:
    static constexpr quint16 REQUEST_PORT = 18093;
    static constexpr quint16 ANSWER_PORT = 18095;
    static constexpr int SEND_INTERVAL_MS = 1000;
    static constexpr int SEARCH_MS = 60000;
    static constexpr int MAX_CASHBOXES = 256;
    static const QByteArray REQUEST;
    static const QString SETTINGS_GROUP;
    static const QString KEY_BROADCAST_ADDRESS;
    static const QString DEFAULT_BROADCAST_ADDRESS;

    explicit CashboxFinder(QObject *parent = nullptr);
    ~CashboxFinder() override;

    const QVariantList &cashboxes() const { return cashboxes_; }

public slots:
    // Starts a search; does nothing while one runs. The first request leaves a second later.
    void init();
    // Stops the search (the stop armed by init stays armed); emits the full progress and
    // finished also when no search ran.
    void release();
    // Forgets every daemon found.
    void clean();
    void cleanAndInit();

signals:
    void sendProgressRange(int from, int to);
    void sendProgressValue(int value);
    void cashboxesChanged();
    void finished();
    void started();

private slots:
    void sendBroadCast();
    void processPendingDatagramm();

private:
    int progress_ = 0;
    QUdpSocket *socket_ = nullptr;
    QTimer *timer_ = nullptr;
    QVariantList cashboxes_;
    QSet<QString> keys_;
    // The full list has been logged as such since the last clean.
    bool fullLogged_ = false;
};

#endif // CASHBOXFINDER_H
