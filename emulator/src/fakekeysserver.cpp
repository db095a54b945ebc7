/*
 * Gives the keys server its default answer body at construction.
 */
#include "fakekeysserver.h"

const QByteArray FakeKeysServer::KEYS_ANSWER = QByteArray::fromHex("4b41010203");

FakeKeysServer::FakeKeysServer()
    : FakeSessionServer(EKind::Keys)
{
    setAnswerBody(KEYS_ANSWER);
}
