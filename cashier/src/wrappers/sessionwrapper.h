#ifndef SESSIONWRAPPER_H
#define SESSIONWRAPPER_H

#include "data/cashier.h"

#include <QObject>
#include <QString>

// The cashier logged in to the program, one for the whole process. The record is static and
// guarded by one mutex; any thread reads a copy and any thread may store a new one. An owner
// that wants to hear of changes makes an object of its own: it relays the change signal of one
// shared notifier into the owner's thread.
class SessionWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString cashierName READ cashierName NOTIFY cashierChanged)
public:
    explicit SessionWrapper(QObject *parent);
    ~SessionWrapper() override;

    static Cashier cashier();
    QString cashierName() const;
    // Stores the cashier and, when it differs from the one before, emits cashierChanged on the
    // notifier from the calling thread, the mutex released.
    static void setCashier(const Cashier &cashier);

signals:
    void cashierChanged();

private:
    struct NotifierTag
    {};
    explicit SessionWrapper(NotifierTag);
    // The notifier, made when missing; the session mutex is held by the caller.
    static SessionWrapper *notifierLocked();
};

#endif // SESSIONWRAPPER_H
