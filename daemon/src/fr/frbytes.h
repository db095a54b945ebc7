#ifndef FRBYTES_H
#define FRBYTES_H

#include <QByteArray>
#include <QtEndian>

// Little-endian fields of register requests and replies, shared by the command families.
namespace frbytes {

// A field of a reply, or 0 when the reply does not hold all of it.
template<typename T>
T leField(const QByteArray &data, int offset)
{
    if (offset < 0 || offset + int(sizeof(T)) > data.size())
        return T(0);
    return qFromLittleEndian<T>(data.constData() + offset);
}

// A field of a reply read from the bytes it holds, the bytes missing at its end as zeros.
template<typename T>
T lePartialField(const QByteArray &data, int offset)
{
    QByteArray bytes = offset < 0 ? QByteArray() : data.mid(offset, int(sizeof(T)));
    bytes.append(QByteArray(int(sizeof(T)) - bytes.size(), '\0'));
    return qFromLittleEndian<T>(bytes.constData());
}

template<typename T>
QByteArray leBytes(T value)
{
    QByteArray out(int(sizeof(T)), '\0');
    qToLittleEndian(value, out.data());
    return out;
}

} // namespace frbytes

#endif // FRBYTES_H
