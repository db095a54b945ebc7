#ifndef FAKENOTIFYSERVER_H
#define FAKENOTIFYSERVER_H

#include "fakesessionserver.h"

// The marking service's notification server: answers each notification with a ticket, a body
// that the emulated storage's notification-ticket command takes.
class FakeNotifyServer : public FakeSessionServer
{
public:
    // The body of every answer unless another is set.
    static const QByteArray TICKET;

    FakeNotifyServer();
};

#endif // FAKENOTIFYSERVER_H
