#ifndef FAKELABELSERVER_H
#define FAKELABELSERVER_H

#include "fakesessionserver.h"

// The marking service's label-check server. Its answer body is a result word byte and records;
// the emulated storage with b6Echo set answers 0xB6 with that body, so that the word the server
// chose becomes the result word of the check.
class FakeLabelServer : public FakeSessionServer
{
public:
    // Code checked and valid, status checked and as expected.
    static constexpr quint8 WORD_ACCEPTED = 0x0F;
    // Code checked, not valid.
    static constexpr quint8 WORD_INCORRECT_CODE = 0x01;
    // Code checked and valid, status checked, not as expected.
    static constexpr quint8 WORD_STATUS_MISMATCH = 0x07;

    FakeLabelServer();

    // Every answer from now on: the word, then the records as raw bytes.
    void setVerdict(quint8 word, const QByteArray &records = QByteArray());
};

#endif // FAKELABELSERVER_H
