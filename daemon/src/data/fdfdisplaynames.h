#ifndef FDFDISPLAYNAMES_H
#define FDFDISPLAYNAMES_H

#include <QList>
#include <QString>

// The Russian names that a cashier reads for fiscal-data-format codes on screen: the item type
// (tag 1212), the VAT rate (tag 1199), the payment method (tag 1214), the unit (tag 2108), the
// tax system (tag 1055) and the calculation sign (tag 1054). The position dialogs' choice lists
// and the document pages read this one table, so that a code reads the same everywhere.
//
// The item texts are translated in the context "SimpleReceiptOperationWrapper", the others in
// "FdfDisplayNames". A code without a name gives an empty text.
class FdfDisplayNames
{
public:
    // Item types 1 to 27 and 30 to 33, in code order.
    static const QList<int> &itemTypeCodes();
    static QString itemType(int code);
    // VAT rates 1 to 12.
    static const QList<int> &vatRateCodes();
    static QString vatRate(int code);
    // Payment methods 1 to 7.
    static const QList<int> &payTypeCodes();
    static QString payType(int code);
    // The 24 unit codes in list order (0, 10, 11, ... 83, 255); 255 has no name.
    static const QList<int> &unitCodes();
    static QString unit(int code);
    // One tax system of a receipt (1, 2, 4, 8, 16 or 32); the names of a set of systems are
    // fdf::taxSystemNames, from the same texts.
    static QString taxSystem(int tax);
    // The calculation sign of a receipt: 1 "Приход", 2 "Возврат прихода", 3 "Расход",
    // 4 "Возврат расхода".
    static QString paymentAttr(int attr);
};

#endif // FDFDISPLAYNAMES_H
