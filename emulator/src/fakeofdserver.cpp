/*
 * Makes TICKET the body of the operator's answers from construction on.
 */
#include "fakeofdserver.h"

const QByteArray FakeOfdServer::TICKET = QByteArray::fromHex("7e0a0b0c0d0e0f10");

FakeOfdServer::FakeOfdServer()
    : FakeSessionServer(EKind::Ofd)
{
    setAnswerBody(TICKET);
}
