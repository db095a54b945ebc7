/*
 * Builds and checks serial frames. Encoding lays out the body, takes the CRC over it and puts the
 * start byte in front; decoding checks size, start byte, length and CRC in that order and fills
 * the object's fields. A frame can also be built with a wrong length or CRC on purpose.
 */
#include "emuframe.h"

namespace {

void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Reads from the highest byte down, so the lowest address ends as the lowest byte. The caller must
// have checked that the bytes are there.
quint32 get(const QByteArray &raw, int offset, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(raw.at(offset + i));
    return v;
}

} // namespace

// An empty input gives the start value 0xFFFF; the text "123456789" gives 0x29B1.
quint16 EmuFrame::crc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// The length field goes in as given, whatever the data's size, and the CRC covers it, so a frame
// can have a wrong length under a correct CRC.
QByteArray EmuFrame::encodeWithLength(quint16 code, quint32 id, const QByteArray &data,
                                      quint16 lengthField, bool badCrc)
{
    QByteArray body;
    put16(body, lengthField);
    put16(body, code);
    put32(body, id);
    body.append(data);
    quint16 crc = crc16(body);
    if (badCrc)
        crc ^= 0xFFFF;
    QByteArray out(1, char(0x04));
    out.append(body);
    put16(out, crc);
    return out;
}

QByteArray EmuFrame::encode(quint16 code, quint32 id, const QByteArray &data, int lengthDelta,
                            bool badCrc)
{
    // The 6 counts the code and id: 3 bytes of data give a length of 9 and a frame of 14 bytes.
    return encodeWithLength(code, id, data, quint16(data.size() + 6 + lengthDelta), badCrc);
}

EmuFrame::Result EmuFrame::decode(const QByteArray &raw)
{
    data.clear();
    // The smallest frame: start byte, length, code, id and CRC, with no data.
    if (raw.size() < 11)
        return TooShort;
    if (raw.at(0) != 0x04)
        return BadStart;
    const int length = int(get(raw, 1, 2));
    // The length leaves out the start byte, itself and the CRC, 5 bytes in all. The sizes must
    // match exactly, which keeps every read below within raw.
    if (length < 6 || length + 5 != raw.size())
        return BadLength;
    code = quint16(get(raw, 3, 2));
    id = get(raw, 5, 4);
    data = raw.mid(9, length - 6);
    // The fields are already set here, so after BadCrc they hold what the frame claimed. After an
    // earlier failure data is empty, while code and id keep their former values.
    if (quint16(get(raw, length + 3, 2)) != crc16(raw.mid(1, length + 2)))
        return BadCrc;
    return Ok;
}
