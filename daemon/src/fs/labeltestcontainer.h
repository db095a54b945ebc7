#ifndef LABELTESTCONTAINER_H
#define LABELTESTCONTAINER_H

#include "fs/basemsgcontainer.h"

// A label-check request to or an answer from the marking service.
class LabelTestContainer : public BaseMsgContainer
{
public:
    // A container for sending, with this kind's header constants.
    LabelTestContainer(quint16 flags, const QString &fsNumber, const QByteArray &body);
    // A received message: keeps the given storage number and takes the bytes whole (take):
    // a message refused there leaves no body, and refusal() tells why.
    LabelTestContainer(const QString &fsNumber, const QByteArray &data);

    bool isOwnHeader() const override;
};

#endif // LABELTESTCONTAINER_H
