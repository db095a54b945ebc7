#ifndef FAKEKEYSSERVER_H
#define FAKEKEYSSERVER_H

#include "fakesessionserver.h"

// The keys-update server: answers each keys request with a body for the storage's keys-answer
// command. What the storage makes of it is programmed in the emulator (EmuStorage::keysRun).
class FakeKeysServer : public FakeSessionServer
{
public:
    // The body of every answer unless others are set.
    static const QByteArray KEYS_ANSWER;

    FakeKeysServer();
};

#endif // FAKEKEYSSERVER_H
