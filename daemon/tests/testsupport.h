#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include "fs/tlv.h"
#include "print/documentblock.h"
#include "print/textprinterdocument.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>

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

// Print blocks as text for golden comparisons: per block a line with its type and its format
// word in hex ("0 0100003C"; an image adds its size in dots, "1 0400003C 384x48", a barcode its
// barcode type, "2 0100003C bc=7"), then each of its lines after "|", a tab written as "\t".
// Barcode and QR blocks show their base64 line.
inline QString dumpBlocks(const DocumentBlocks &blocks)
{
    QString out;
    for (const DocumentBlock &block : blocks) {
        out +=
            QStringLiteral("%1 %2")
                .arg(block.type())
                .arg(QStringLiteral("%1")
                         .arg(static_cast<quint32>(block.format().value()), 8, 16, QLatin1Char('0'))
                         .toUpper());
        if (block.type() == DocumentBlock::Image)
            out +=
                QStringLiteral(" %1x%2").arg(block.bitmap().width()).arg(block.bitmap().height());
        if (block.type() == DocumentBlock::Barcode)
            out += QStringLiteral(" bc=%1").arg(block.barcodeType());
        out += QLatin1Char('\n');
        for (QString line : block.lines())
            out += QLatin1Char('|') + line.replace(QLatin1Char('\t'), QLatin1String("\\t"))
                   + QLatin1Char('\n');
    }
    return out;
}

inline QString dumpDocument(const TextPrinterDocument &document)
{
    return dumpBlocks(document.blocks());
}

} // namespace testsupport

#endif // TESTSUPPORT_H
