#ifndef BARCODENAMES_H
#define BARCODENAMES_H

#include <QMap>
#include <QString>

// The barcode symbologies of the print markup. A barcode print block carries the number as its
// barcode type; -1 means no type.
class BarcodeNames
{
public:
    enum EType {
        None = -1,
        Aztec = 0,
        Codabar = 1,
        Code39 = 2,
        Code93 = 3,
        Code128 = 4,
        DataMatrix = 5,
        Ean8 = 6,
        Ean13 = 7,
        Itf = 8,
        MaxiCode = 9,
        Pdf417 = 10,
        QrCode = 11,
        Rss14 = 12,
        RssExpanded = 13,
        UpcA = 14,
        UpcE = 15,
        UpcEanExtension = 16,
    };

    // The process-wide table from the markup's upper-case name to the number, built once and
    // only read afterwards.
    static const QMap<QString, int> &formatNames();
    // The number of a markup name, trimmed and compared in upper case; -1 when unknown.
    static int typeOf(const QString &name);
    // The markup name of a number; empty when unknown.
    static QString nameOf(int type);
};

#endif // BARCODENAMES_H
