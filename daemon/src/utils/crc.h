#ifndef CRC_H
#define CRC_H

#include <QtGlobal>

#include <array>
#include <type_traits>

// The two cyclic redundancy checks of the system:
//   Crc<quint16>: CRC-16/IBM-3740 (CCITT-FALSE): poly 0x1021, init 0xFFFF, not reflected,
//                 no final XOR. It guards the register's serial frames and the session
//                 containers of the outside servers.
//   Crc<quint32>: CRC-32/ISO-HDLC (the CRC-32 of zlib): poly 0x04C11DB7, init 0xFFFFFFFF,
//                 reflected, final XOR 0xFFFFFFFF. It is the tail check of marking codes.
// Both run most significant bit first on one table; the 32-bit check reflects its input bytes
// and its result explicitly. Every calc starts afresh from the initial value.
template<typename T>
class Crc
{
    static_assert(std::is_same_v<T, quint16> || std::is_same_v<T, quint32>,
                  "Crc exists for quint16 and quint32 only");

    static constexpr bool IS_32 = std::is_same_v<T, quint32>;
    static constexpr int WIDTH = int(sizeof(T)) * 8;
    static constexpr T POLY = IS_32 ? T(0x04C11DB7u) : T(0x1021u);
    static constexpr bool REFLECTED = IS_32;

public:
    Crc()
        : topBit_(quint32(1) << (WIDTH - 1)),
          finalXor_(IS_32 ? 0xFFFFFFFFu : 0u),
          init_(T(~T(0)))
    {
        for (int i = 0; i < 256; ++i) {
            T crc = T(T(i) << (WIDTH - 8));
            for (int bit = 0; bit < 8; ++bit)
                crc = step(crc);
            table_[size_t(i)] = crc;
        }
    }

    // The check of length bytes at data; the table path and the bitwise path give the same.
    T calc(const uchar *data, int length, bool useTable = true) const
    {
        T crc = init_;
        for (int i = 0; i < length; ++i) {
            const uchar b = REFLECTED ? reflected8(data[i]) : data[i];
            if (useTable) {
                crc = T(T(crc << 8) ^ table_[size_t((crc >> (WIDTH - 8)) ^ b) & 0xFF]);
            } else {
                crc = T(crc ^ T(T(b) << (WIDTH - 8)));
                for (int bit = 0; bit < 8; ++bit)
                    crc = step(crc);
            }
        }
        if (REFLECTED)
            crc = reflectedWord(crc);
        return T(crc ^ T(finalXor_));
    }

private:
    T step(T crc) const { return (crc & topBit_) != 0 ? T(T(crc << 1) ^ POLY) : T(crc << 1); }

    static uchar reflected8(uchar b)
    {
        uchar r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            r = uchar((r << 1) | (b & 1));
            b = uchar(b >> 1);
        }
        return r;
    }

    static T reflectedWord(T w)
    {
        T r = 0;
        for (int bit = 0; bit < WIDTH; ++bit) {
            r = T(T(r << 1) | T(w & 1));
            w = T(w >> 1);
        }
        return r;
    }

    quint32 topBit_;
    quint32 finalXor_;
    std::array<T, 256> table_{};
    T init_;
};

#endif // CRC_H
