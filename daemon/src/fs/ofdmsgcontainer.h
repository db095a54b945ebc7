#ifndef OFDMSGCONTAINER_H
#define OFDMSGCONTAINER_H

#include "fs/basemsgcontainer.h"

// A message to or from the fiscal data operator's server.
class OfdMsgContainer : public BaseMsgContainer
{
public:
    // A container for sending, with this kind's header constants.
    OfdMsgContainer(quint16 flags, const QString &fsNumber, const QByteArray &body);
    // A received message: keeps the given storage number and parses the bytes. The parse
    // result is not kept; the body is whatever parse took, even from a refused header.
    OfdMsgContainer(const QString &fsNumber, const QByteArray &data);

    bool isOwnHeader() const override;
};

#endif // OFDMSGCONTAINER_H
