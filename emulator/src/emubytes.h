#ifndef EMUBYTES_H
#define EMUBYTES_H

#include <QByteArray>
#include <QtEndian>

// Little-endian fields of the register's requests and replies.
namespace emubytes {

template<typename T>
QByteArray le(T value)
{
    QByteArray out(int(sizeof(T)), '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// A field at offset, the bytes missing at the end read as zeros.
template<typename T>
T field(const QByteArray &data, int offset)
{
    QByteArray bytes = data.mid(offset, int(sizeof(T)));
    bytes.append(QByteArray(int(sizeof(T)) - bytes.size(), '\0'));
    return qFromLittleEndian<T>(bytes.constData());
}

// A field at offset, or 0 when the data do not hold all of it.
template<typename T>
T leAt(const QByteArray &data, int offset)
{
    if (offset < 0 || offset + int(sizeof(T)) > data.size())
        return T(0);
    return qFromLittleEndian<T>(data.constData() + offset);
}

// A record of the storage: tag and length, little-endian, then the value.
inline QByteArray record(quint16 tag, const QByteArray &value)
{
    return le(tag) + le(quint16(value.size())) + value;
}

// A number in the storage's variable-length form: little-endian without the zero bytes above it.
inline QByteArray vln(quint64 value)
{
    QByteArray out = le(value);
    while (out.size() > 1 && out.endsWith('\0'))
        out.chop(1);
    return out;
}

} // namespace emubytes

#endif // EMUBYTES_H
