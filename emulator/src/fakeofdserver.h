#ifndef FAKEOFDSERVER_H
#define FAKEOFDSERVER_H

#include "fakesessionserver.h"

// The fiscal data operator's server: answers each message with a ticket, a body that the
// emulated storage's ticket command takes.
class FakeOfdServer : public FakeSessionServer
{
public:
    // The body of every answer unless another is set.
    static const QByteArray TICKET;

    FakeOfdServer();
};

#endif // FAKEOFDSERVER_H
