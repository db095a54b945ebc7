/*
 * Tests and removes a uid in one step under the mutex, so two concurrent takes cannot both
 * succeed; issuing twice counts once.
 */
#include "processing/inprocesstransactions.h"

#include <QMutexLocker>

QMutex InProcessTransactions::mutex;
QSet<QString> InProcessTransactions::issued;

void InProcessTransactions::issue(const QString &uid)
{
    if (uid.isEmpty())
        return;
    QMutexLocker locker(&mutex);
    issued.insert(uid);
}

bool InProcessTransactions::take(const QString &uid)
{
    if (uid.isEmpty())
        return false;
    QMutexLocker locker(&mutex);
    return issued.remove(uid);
}
