#ifndef INPROCESSTRANSACTIONS_H
#define INPROCESSTRANSACTIONS_H

#include <QMutex>
#include <QSet>
#include <QString>

// The uids of the requests that the daemon's own workers queue for the register thread. A
// worker issues the uid before it appends the request; the register thread takes it once, and
// only a request whose uid it took passes without credentials. Safe from any thread.
class InProcessTransactions
{
public:
    InProcessTransactions() = delete;

    // Records the uid as issued in this process; an empty uid is not recorded.
    static void issue(const QString &uid);
    // True once per issued uid: the uid is forgotten as it is taken.
    static bool take(const QString &uid);

private:
    static QMutex mutex;
    static QSet<QString> issued;
};

#endif // INPROCESSTRANSACTIONS_H
