/*
 * Binds the shared container logic of BaseMsgContainer to the operator's header constants, for
 * composing a message and for recognising a received one by its header.
 */
#include "fs/ofdmsgcontainer.h"

#include "fs/msgcontainerconst.h"

using namespace msgcontainer;

OfdMsgContainer::OfdMsgContainer(quint16 flags, const QString &fsNumber, const QByteArray &body)
    : BaseMsgContainer(OFD_SIGNATURE, OFD_S_VERSION, OFD_P_VERSION, flags, fsNumber, body)
{}

OfdMsgContainer::OfdMsgContainer(const QString &fsNumber, const QByteArray &data)
    : BaseMsgContainer(fsNumber)
{
    take(data);
}

bool OfdMsgContainer::isOwnHeader() const
{
    return hasHeader(OFD_SIGNATURE, OFD_S_VERSION);
}
