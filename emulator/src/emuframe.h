#ifndef EMUFRAME_H
#define EMUFRAME_H

#include <QByteArray>
#include <QtGlobal>

// The emulator's own view of a serial frame: 0x04, length (data + 6), code, id, data, CRC-16,
// little-endian. Written apart from the daemon's frame classes so that the two check each other.
struct EmuFrame
{
    enum Result {
        Ok,
        TooShort,
        BadStart,
        BadLength,
        BadCrc
    };

    quint16 code = 0;
    quint32 id = 0;
    QByteArray data;

    // CRC-16/CCITT-FALSE, bit by bit: polynomial 0x1021, start 0xFFFF, no reflection.
    static quint16 crc16(const QByteArray &bytes);
    // The frame; the length field is data + 6 + lengthDelta, the CRC flipped when asked.
    static QByteArray encode(quint16 code, quint32 id, const QByteArray &data, int lengthDelta = 0,
                             bool badCrc = false);
    static QByteArray encodeWithLength(quint16 code, quint32 id, const QByteArray &data,
                                       quint16 lengthField, bool badCrc = false);
    Result decode(const QByteArray &raw);
};

#endif // EMUFRAME_H
