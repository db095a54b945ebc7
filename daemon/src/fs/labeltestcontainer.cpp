/*
 * Binds BaseMsgContainer to the label-check constants for sending and receiving. A notification
 * container's signature and S-version hold the same bytes, so the caller must know which kind it
 * is awaiting.
 */
#include "fs/labeltestcontainer.h"

#include "fs/msgcontainerconst.h"

using namespace msgcontainer;

LabelTestContainer::LabelTestContainer(quint16 flags, const QString &fsNumber,
                                       const QByteArray &body)
    : BaseMsgContainer(LABEL_TEST_SIGNATURE, LABEL_TEST_S_VERSION, LABEL_TEST_P_VERSION, flags,
                       fsNumber, body)
{}

LabelTestContainer::LabelTestContainer(const QString &fsNumber, const QByteArray &data)
    : BaseMsgContainer(fsNumber)
{
    take(data);
}

bool LabelTestContainer::isOwnHeader() const
{
    return hasHeader(LABEL_TEST_SIGNATURE, LABEL_TEST_S_VERSION);
}
