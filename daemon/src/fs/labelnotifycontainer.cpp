/*
 * Binds BaseMsgContainer to the marking notification constants for sending and receiving. The
 * own-header test compares signature and S-version, and those bytes equal the label-test ones, so
 * it cannot tell the two kinds apart.
 */
#include "fs/labelnotifycontainer.h"

#include "fs/msgcontainerconst.h"

using namespace msgcontainer;

LabelNotifyContainer::LabelNotifyContainer(quint16 flags, const QString &fsNumber,
                                           const QByteArray &body)
    : BaseMsgContainer(LABEL_NOTIFY_SIGNATURE, LABEL_NOTIFY_S_VERSION, LABEL_NOTIFY_P_VERSION,
                       flags, fsNumber, body)
{}

LabelNotifyContainer::LabelNotifyContainer(const QString &fsNumber, const QByteArray &data)
    : BaseMsgContainer(fsNumber)
{
    take(data);
}

bool LabelNotifyContainer::isOwnHeader() const
{
    return hasHeader(LABEL_NOTIFY_SIGNATURE, LABEL_NOTIFY_S_VERSION);
}
