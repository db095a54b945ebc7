/*
 * Guards the shared pair with one mutex and copies values out under it, so no reference to the
 * pair leaves this code. The getters and the validity check go through current(), which loads the
 * settings on first use; each setter locks, loads, changes its half in memory and writes that half
 * to the settings before unlocking.
 */
#include "client/cashboxconnectioncfg.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QUrl>

namespace {

const QString GROUP = QStringLiteral("CASHBOX_CONNECTION");
const QString KEY_HOST = QStringLiteral("host");
const QString KEY_PORT = QStringLiteral("port");

// The process-wide pair; loaded from the settings under the lock on first use.
struct Connection
{
    // Not recursive: loadLocked() and store() run with it already held and must not lock it again.
    QMutex mutex;
    bool loaded = false;
    QString host;
    quint16 port = 0;

    void loadLocked()
    {
        // Once loaded, the settings are not read again, so a change made to them from outside is
        // not seen by this process.
        if (loaded)
            return;
        QSettings settings;
        settings.beginGroup(GROUP);
        host = settings.value(KEY_HOST, QString::fromLatin1(CashboxConnectionCfg::DEFAULT_HOST))
                   .toString();
        bool ok = false;
        // Text that is not a number leaves ok false. 70000 converts, but a bare cast to quint16
        // would turn it into 4464, hence the range check below.
        const uint stored =
            settings.value(KEY_PORT, CashboxConnectionCfg::DEFAULT_PORT).toUInt(&ok);
        // A stored port beyond 16 bits is not a port: 0 keeps the pair invalid.
        port = ok && stored <= 0xFFFF ? quint16(stored) : 0;
        loaded = true;
    }

    void store(const QString &key, const QVariant &value)
    {
        QSettings settings;
        settings.beginGroup(GROUP);
        settings.setValue(key, value);
        settings.endGroup();
        settings.sync();
    }
};

Connection &connection()
{
    static Connection c;
    return c;
}

} // namespace

CashboxConnectionCfg::CashboxConnectionCfg(QObject *parent)
    : QObject(parent)
{}

CashboxConnectionCfg::~CashboxConnectionCfg() = default;

QString CashboxConnectionCfg::cashboxHost() const
{
    QString host;
    quint16 port = 0;
    current(host, port);
    return host;
}

quint16 CashboxConnectionCfg::cashboxPort() const
{
    QString host;
    quint16 port = 0;
    current(host, port);
    return port;
}

void CashboxConnectionCfg::setCashboxHost(const QString &host)
{
    Connection &c = connection();
    const QMutexLocker locker(&c.mutex);
    // Loading first marks the pair as loaded, so no later load can replace the host just set.
    c.loadLocked();
    c.host = host;
    c.store(KEY_HOST, host);
}

void CashboxConnectionCfg::setCashboxPort(quint16 port)
{
    Connection &c = connection();
    const QMutexLocker locker(&c.mutex);
    c.loadLocked();
    c.port = port;
    c.store(KEY_PORT, uint(port));
}

bool CashboxConnectionCfg::cashboxConfigIsValid() const
{
    QString host;
    quint16 port = 0;
    current(host, port);
    return isValid(host, port);
}

void CashboxConnectionCfg::current(QString &host, quint16 &port)
{
    Connection &c = connection();
    const QMutexLocker locker(&c.mutex);
    c.loadLocked();
    host = c.host;
    port = c.port;
}

bool CashboxConnectionCfg::isValid(const QString &host, quint16 port)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty() || port == 0)
        return false;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The trim is local to this check, so a caller that connects must trim the host itself. A name
    // such as "my host" is refused for its inner space.
    url.setHost(trimmed, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}
