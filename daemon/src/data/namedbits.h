#ifndef NAMEDBITS_H
#define NAMEDBITS_H

#include <QVariantMap>

#include <cstddef>

// A flag word's bits that have a key of their own in an external map.
struct NamedBit
{
    const char *key;
    quint32 bit;
};

// Sets or clears each named bit of `word` by the truth of its key; an absent key clears its
// bit. Bits without a name keep what the word held.
template<std::size_t N>
quint32 readNamedBits(const QVariantMap &map, const NamedBit (&table)[N], quint32 word)
{
    for (const NamedBit &named : table) {
        const auto it = map.constFind(QLatin1String(named.key));
        if (it != map.constEnd() && it.value().toBool())
            word |= named.bit;
        else
            word &= ~named.bit;
    }
    return word;
}

// One boolean per named bit, whatever its value.
template<std::size_t N>
QVariantMap namedBitsMap(quint32 word, const NamedBit (&table)[N])
{
    QVariantMap map;
    for (const NamedBit &named : table)
        map.insert(QLatin1String(named.key), (word & named.bit) != 0);
    return map;
}

#endif // NAMEDBITS_H
