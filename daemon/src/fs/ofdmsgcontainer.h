#ifndef OFDMSGCONTAINER_H
#define OFDMSGCONTAINER_H

#include "fs/basemsgcontainer.h"

// A message to or from the fiscal data operator's server.
class OfdMsgContainer : public BaseMsgContainer
{
public:
    // A container for sending, with this kind's header constants.
    OfdMsgContainer(quint16 flags, const QString &fsNumber, const QByteArray &body);
    // A received message: keeps the given storage number and takes the bytes whole (take):
    // a message refused there leaves no body, and refusal() tells why.
    OfdMsgContainer(const QString &fsNumber, const QByteArray &data);

    bool isOwnHeader() const override;
};

#endif // OFDMSGCONTAINER_H
