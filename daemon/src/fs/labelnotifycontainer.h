#ifndef LABELNOTIFYCONTAINER_H
#define LABELNOTIFYCONTAINER_H

#include "fs/basemsgcontainer.h"

// A marking notification to or a receipt from the marking service.
class LabelNotifyContainer : public BaseMsgContainer
{
public:
    // A container for sending, with this kind's header constants.
    LabelNotifyContainer(quint16 flags, const QString &fsNumber, const QByteArray &body);
    // A received message: keeps the given storage number and parses the bytes. The parse
    // result is not kept; the body is whatever parse took, even from a refused header.
    LabelNotifyContainer(const QString &fsNumber, const QByteArray &data);

    bool isOwnHeader() const override;
};

#endif // LABELNOTIFYCONTAINER_H
