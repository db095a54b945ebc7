/*
 * Translates between barcode names and their numbers. Both directions read one table, so a
 * symbology added there is known to typeOf and nameOf alike.
 */
#include "print/bbcode/barcodenames.h"

const QMap<QString, int> &BarcodeNames::formatNames()
{
    // Built on the first call; concurrent first calls wait until it is complete.
    static const QMap<QString, int> names{
        {QStringLiteral("AZTEC"), Aztec},
        {QStringLiteral("CODABAR"), Codabar},
        {QStringLiteral("CODE39"), Code39},
        {QStringLiteral("CODE93"), Code93},
        {QStringLiteral("CODE128"), Code128},
        {QStringLiteral("DATAMATRIX"), DataMatrix},
        {QStringLiteral("EAN8"), Ean8},
        {QStringLiteral("EAN13"), Ean13},
        {QStringLiteral("ITF"), Itf},
        {QStringLiteral("MAXICODE"), MaxiCode},
        {QStringLiteral("PDF417"), Pdf417},
        {QStringLiteral("QRCODE"), QrCode},
        {QStringLiteral("RSS14"), Rss14},
        {QStringLiteral("RSSEXPANDED"), RssExpanded},
        {QStringLiteral("UPCA"), UpcA},
        {QStringLiteral("UPCE"), UpcE},
        {QStringLiteral("UPCEANEXTENSION"), UpcEanExtension},
    };
    return names;
}

int BarcodeNames::typeOf(const QString &name)
{
    // For example, " ean13 " becomes "EAN13" and gives 7.
    return formatNames().value(name.trimmed().toUpper(), None);
}

QString BarcodeNames::nameOf(int type)
{
    // Searches by value; None is not in the table, so -1 gives an empty string.
    return formatNames().key(type);
}
