#ifndef KEYSMSGCONTAINER_H
#define KEYSMSGCONTAINER_H

#include "fs/basemsgcontainer.h"

// A request to or an answer from the keys-update server.
class KeysMsgContainer : public BaseMsgContainer
{
public:
    // A container for sending, with this kind's header constants.
    KeysMsgContainer(quint16 flags, const QString &fsNumber, const QByteArray &body);
    // A received message: keeps the given storage number and parses the bytes. The parse
    // result is not kept; the body is whatever parse took, even from a refused header.
    KeysMsgContainer(const QString &fsNumber, const QByteArray &data);

    bool isOwnHeader() const override;
};

#endif // KEYSMSGCONTAINER_H
