/*
 * Binds the shared container logic of BaseMsgContainer to the keys-update header constants, both
 * for composing a message and for recognising a received one by its header.
 */
#include "fs/keysmsgcontainer.h"

#include "fs/msgcontainerconst.h"

using namespace msgcontainer;

KeysMsgContainer::KeysMsgContainer(quint16 flags, const QString &fsNumber, const QByteArray &body)
    : BaseMsgContainer(KEYS_SIGNATURE, KEYS_S_VERSION, KEYS_P_VERSION, flags, fsNumber, body)
{}

KeysMsgContainer::KeysMsgContainer(const QString &fsNumber, const QByteArray &data)
    : BaseMsgContainer(fsNumber)
{
    take(data);
}

bool KeysMsgContainer::isOwnHeader() const
{
    return hasHeader(KEYS_SIGNATURE, KEYS_S_VERSION);
}
