/*
 * Packs a verdict into the answer body: 0x0F with records AA BB becomes 0F AA BB.
 */
#include "fakelabelserver.h"

FakeLabelServer::FakeLabelServer()
    : FakeSessionServer(EKind::LabelTest)
{
    setVerdict(WORD_ACCEPTED);
}

void FakeLabelServer::setVerdict(quint8 word, const QByteArray &records)
{
    setAnswerBody(QByteArray(1, char(word)) + records);
}
