/*
 * Keeps the cashier record, its mutex and a shared notifier object in function-local statics, each
 * set up on first use. Reads copy the record under the mutex. A store replaces it under the same
 * mutex and then signals through the notifier, to which each publicly constructed wrapper connects
 * its own signal.
 */
#include "wrappers/sessionwrapper.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

namespace {

QMutex &sessionMutex()
{
    static QMutex mutex;
    return mutex;
}

Cashier &sessionCashier()
{
    static Cashier cashier;
    return cashier;
}

QPointer<SessionWrapper> &sessionNotifier()
{
    static QPointer<SessionWrapper> notifier;
    return notifier;
}

} // namespace

SessionWrapper::SessionWrapper(QObject *parent)
    : QObject(parent)
{
    QMutexLocker locker(&sessionMutex());
    connect(notifierLocked(), &SessionWrapper::cashierChanged, this,
            &SessionWrapper::cashierChanged, Qt::AutoConnection);
}

SessionWrapper::SessionWrapper(NotifierTag)
    : QObject(nullptr)
{
    sessionNotifier() = this;
}

SessionWrapper::~SessionWrapper() = default;

SessionWrapper *SessionWrapper::notifierLocked()
{
    if (sessionNotifier().isNull())
        new SessionWrapper(NotifierTag());
    return sessionNotifier().data();
}

Cashier SessionWrapper::cashier()
{
    QMutexLocker locker(&sessionMutex());
    return sessionCashier();
}

QString SessionWrapper::cashierName() const
{
    return cashier().name();
}

void SessionWrapper::setCashier(const Cashier &cashier)
{
    QMutexLocker locker(&sessionMutex());
    SessionWrapper *notifier = notifierLocked();
    const Cashier old = sessionCashier();
    sessionCashier() = cashier;
    // QMutex is not recursive, so a slot run directly by the emit below would deadlock in
    // cashier() if this thread still held the lock.
    locker.unlock();
    if (old != cashier)
        emit notifier->cashierChanged();
}
