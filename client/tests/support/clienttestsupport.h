#ifndef CLIENTTESTSUPPORT_H
#define CLIENTTESTSUPPORT_H

#include "client/cashboxconnectioncfg.h"
#include "client/cashboxserviceapi.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

// Helpers of the client library's tests. Header-only, included as
// "client/tests/support/clienttestsupport.h".
namespace clienttest {

// The service API with hooks that keep what they were given, from any thread.
class RecordingApi : public CashboxServiceApi
{
public:
    using CashboxServiceApi::CashboxServiceApi;

    void cashboxStatusLoaded(const CashboxStatus &status) override
    {
        QMutexLocker locker(&mutex_);
        statuses_.append(status);
    }
    void receiptDataLoaded(const QVariantMap &data) override
    {
        QMutexLocker locker(&mutex_);
        receiptData_.append(data);
    }

    QList<CashboxStatus> statuses() const
    {
        QMutexLocker locker(&mutex_);
        return statuses_;
    }
    QList<QVariantMap> receiptData() const
    {
        QMutexLocker locker(&mutex_);
        return receiptData_;
    }

private:
    mutable QMutex mutex_;
    QList<CashboxStatus> statuses_;
    QList<QVariantMap> receiptData_;
};

inline void setAddress(const QString &host, quint16 port)
{
    CashboxConnectionCfg cfg;
    cfg.setCashboxHost(host);
    cfg.setCashboxPort(port);
}

// The access records of the daemon's log (see BaseHttpWorker::logAccess) whose URL has the
// path (its end) and exactly these query items, in any order. A record starts with a line
// "[hh:mm:ss.zzz] LEVEL ..." and gives the URL, the status and the milliseconds on its third
// line. With an idKey the record must also carry that query key, whatever its value (the
// external id the cashier program gives each fiscal document): it is left out of the comparison.
inline QStringList accessRecords(const QString &log, const QString &path,
                                 const QString &query = QString(), const QString &idKey = QString())
{
    static const QRegularExpression start(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "),
                                          QRegularExpression::MultilineOption);
    const auto items = [](const QString &text) {
        QSet<QString> set;
        for (const auto &item : QUrlQuery(text).queryItems(QUrl::FullyDecoded))
            set.insert(item.first + QLatin1Char('=') + item.second);
        return set;
    };
    const QSet<QString> wanted = items(query);
    QStringList out;
    for (const QString &record : log.split(start, Qt::SkipEmptyParts)) {
        const QStringList lines = record.split(QLatin1Char('\n'));
        if (lines.size() < 3 || !lines.at(1).contains(QLatin1String("logAccess")))
            continue;
        const QUrl url(lines.at(2).trimmed().section(QLatin1Char(' '), 0, 0));
        QSet<QString> got = items(url.query());
        if (!idKey.isEmpty()) {
            const QString id = QUrlQuery(url.query()).queryItemValue(idKey, QUrl::FullyDecoded);
            if (id.isEmpty() || !got.remove(idKey + QLatin1Char('=') + id))
                continue;
        }
        if (url.path().endsWith(path) && got == wanted)
            out << record;
    }
    return out;
}

// The number of access records of the log, whatever their URL.
inline int accessCount(const QString &log)
{
    return int(log.count(QLatin1String("logAccess")));
}

} // namespace clienttest

#endif // CLIENTTESTSUPPORT_H
