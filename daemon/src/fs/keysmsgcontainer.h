#ifndef KEYSMSGCONTAINER_H
#define KEYSMSGCONTAINER_H

#include "fs/basemsgcontainer.h"

// A request to or an answer from the keys-update server.
class KeysMsgContainer : public BaseMsgContainer
{
public:
    // A container for sending, with this kind's header constants.
    KeysMsgContainer(quint16 flags, const QString &fsNumber, const QByteArray &body);
    // A received message: keeps the given storage number and takes the bytes whole (take):
    // a message refused there leaves no body, and refusal() tells why.
    KeysMsgContainer(const QString &fsNumber, const QByteArray &data);

    bool isOwnHeader() const override;
};

#endif // KEYSMSGCONTAINER_H
