#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include "fs/tlv.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QList>
#include <QLocale>

// Helpers that several test executables share. Header-only: each test includes it as
// "tests/testsupport.h" (tolva_add_test puts daemon/ on the include path).
namespace testsupport {

// Bytes of a hex text; spaces between the digits are for reading only.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A sum of money from its kopecks, written out so that the tests do not lean on the code's own
// scale.
inline FixNumber money(qint64 kopecks)
{
    return FixNumber(100, kopecks);
}

// The tags of the records, in order.
inline QList<quint16> tags(const Tlv::Stlv &list)
{
    QList<quint16> result;
    for (const Tlv &tlv : list)
        result.append(tlv.tag());
    return result;
}

// Decimal points and digit grouping of the C locale, whatever the machine's locale.
inline void useCLocale()
{
    QLocale::setDefault(QLocale::c());
}

} // namespace testsupport

#endif // TESTSUPPORT_H
