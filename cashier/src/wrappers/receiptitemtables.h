#ifndef RECEIPTITEMTABLES_H
#define RECEIPTITEMTABLES_H

#include "data/agentdata.h"
#include "data/simplereceiptoperation.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The enumerators of the item type (tag 1212), the VAT rate (tag 1199) and the payment method
// (tag 1214), one list each as X(name, value). The shared tables and both item wrappers declare
// their enumerations from these lists, so that each class's meta-object carries the three as
// its own while the values stay in one place.
#define RECEIPT_ITEM_OP_TYPES(X)            \
    X(ROTInvalid, 0)                        \
    X(Product, 1)                           \
    X(ExcisableProduct, 2)                  \
    X(Job, 3)                               \
    X(Service, 4)                           \
    X(GameRate, 5)                          \
    X(GamePrize, 6)                         \
    X(Lottery, 7)                           \
    X(LotteryPrize, 8)                      \
    X(RiaRights, 9)                         \
    X(PrepaymentOp, 10)                     \
    X(AgentCommission, 11)                  \
    X(Fine, 12)                             \
    X(Another, 13)                          \
    X(PropertyRight, 14)                    \
    X(NonReleaseIncome, 15)                 \
    X(AnotherPayments, 16)                  \
    X(TradeFee, 17)                         \
    X(SpaFee, 18)                           \
    X(Deposit, 19)                          \
    X(Cconsumption, 20)                     \
    X(PensionContribution, 21)              \
    X(PensionContribution2, 22)             \
    X(MedicalContribution, 23)              \
    X(MedicalContribution2, 24)             \
    X(SocialContribution, 25)               \
    X(CasinoPayment, 26)                    \
    X(PaymentOfMoney, 27)                   \
    X(ExcisableLabledWitoutCodeProduct, 30) \
    X(ExcisableLabledProduct, 31)           \
    X(LabledWitoutCodeProduct, 32)          \
    X(LabledProduct, 33)

#define RECEIPT_ITEM_VAT_RATES(X) \
    X(Vat20, 1)                   \
    X(Vat10, 2)                   \
    X(Vat20_120, 3)               \
    X(Vat10_110, 4)               \
    X(Vat0, 5)                    \
    X(VatNone, 6)                 \
    X(Vat5, 7)                    \
    X(Vat7, 8)                    \
    X(Vat5_105, 9)                \
    X(Vat7_107, 10)               \
    X(Vat22, 11)                  \
    X(Vat22_122, 12)

#define RECEIPT_ITEM_PAYMENT_TYPES(X) \
    X(FullPrepayment, 1)              \
    X(Prepayment, 2)                  \
    X(Advance, 3)                     \
    X(FullPayment, 4)                 \
    X(PartialPayment, 5)              \
    X(Credit, 6)                      \
    X(CrediPayment, 7)

#define RECEIPT_ITEM_ENUMERATOR(name, value) name = value,

// The three enumerations in a class body of a Q_OBJECT or Q_GADGET class, each registered with
// the meta-object system.
#define RECEIPT_ITEM_ENUMS                                  \
    enum ROperationType {                                   \
        RECEIPT_ITEM_OP_TYPES(RECEIPT_ITEM_ENUMERATOR)      \
    };                                                      \
    Q_ENUM(ROperationType)                                  \
    enum VatRate {                                          \
        RECEIPT_ITEM_VAT_RATES(RECEIPT_ITEM_ENUMERATOR)     \
    };                                                      \
    Q_ENUM(VatRate)                                         \
    enum ItemPaymentType {                                  \
        RECEIPT_ITEM_PAYMENT_TYPES(RECEIPT_ITEM_ENUMERATOR) \
    };                                                      \
    Q_ENUM(ItemPaymentType)

// What the two receipt-item wrappers (the plain and the marked item) share: the enumerations of
// the item type (tag 1212), the VAT rate (tag 1199) and the payment method (tag 1214), the
// choice lists of the dialogs' combo boxes, and the agent-data and industry-requisite
// conversions between an item and its map forms.
//
// A wrapper inherits this gadget next to its QObject base and declares the three enumerations
// again from the same lists, so that its own meta-object carries them and its properties take
// its own registered types; the static helpers here take the values as these enumerations.
//
// Every choice-list row is a QVariantMap {"code": int, "name": QString}; a list property's index
// is the row in that list.
class ReceiptItemTables
{
    Q_GADGET
public:
    RECEIPT_ITEM_ENUMS

    // One row of a choice list.
    static QVariantMap choiceRow(int code, const QString &name);
    // The first row whose "code" equals code, or -1.
    static int rowOfCode(const QVariantList &rows, int code);

    // True for the item types 1 to 27 and 30 to 33.
    static bool isKnownOpType(int type);
    // The row of an item type: {"code": type, "name": opTypeName(type)}. The type is a value of
    // ROperationType, of this class or of a wrapper.
    static QVariantMap opTypeRow(int type);

    // The 12 VAT rows, codes 1 to 12, built anew on every call.
    static QVariantList vatRows();
    // The 7 payment-method rows, codes 1 to 7, built anew on every call.
    static QVariantList payTypeRows();

    // The 24 unit codes of tag 2108 in list order (0, 10, 11, ... 83, 255), built once.
    static const QList<int> &unitCodes();
    // The same 24 codes as a set, built once.
    static const QSet<int> &unitCodeSet();
    // The text of a unit code; empty for 255 and for any code not listed.
    static QString unitName(int code);
    // The 24 unit rows. With otherNamed an empty text reads "Другая" (the plain item's list);
    // without it code 255 keeps its empty name (the marked item's list).
    static QVariantList unitRows(bool otherNamed);

    // The item's agent kind and supplier and agent data from a map with "agentFlag",
    // "providerInn", "providerData" and "agentData". The item is first reset to no agent; an
    // empty map or a flag that is none of 1, 2, 4, 8, 16, 32, 64 leaves it so. For the flags
    // above 8 no agent data is taken.
    static void setAgentData(SimpleReceiptOperation &op, const QVariantMap &map);
    // The reverse: an empty map without a valid agent flag; otherwise "agentFlag",
    // "providerInn" (trimmed), "providerData" and, for the flags below 9, "agentData".
    static QVariantMap agentDataMap(const SimpleReceiptOperation &op);
    static bool isAgentFlag(int flag);

    // Industry requisites as a list of IndustryProperty::toMap() and back, order kept.
    static QVariantList industryPropsList(const QList<IndustryProperty> &props);
    static QList<IndustryProperty> industryPropsFromList(const QVariantList &props);
};

// The Russian text of an item type (a value of ROperationType, of the tables or of a wrapper);
// empty for 0, 28, 29 and every value above 33.
QString opTypeName(int type);

#endif // RECEIPTITEMTABLES_H
