/*
 * Makes TICKET the body of notification answers from construction on.
 */
#include "fakenotifyserver.h"

const QByteArray FakeNotifyServer::TICKET = QByteArray::fromHex("6e0102030405");

FakeNotifyServer::FakeNotifyServer()
    : FakeSessionServer(EKind::Notify)
{
    setAnswerBody(TICKET);
}
