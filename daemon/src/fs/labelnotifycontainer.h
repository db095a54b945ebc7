#ifndef LABELNOTIFYCONTAINER_H
#define LABELNOTIFYCONTAINER_H

#include "fs/basemsgcontainer.h"

// A marking notification to or a receipt from the marking service.
class LabelNotifyContainer : public BaseMsgContainer
{
public:
    // A container for sending, with this kind's header constants.
    LabelNotifyContainer(quint16 flags, const QString &fsNumber, const QByteArray &body);
    // A received message: keeps the given storage number and takes the bytes whole (take):
    // a message refused there leaves no body, and refusal() tells why.
    LabelNotifyContainer(const QString &fsNumber, const QByteArray &data);

    bool isOwnHeader() const override;
};

#endif // LABELNOTIFYCONTAINER_H
