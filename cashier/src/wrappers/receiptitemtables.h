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

// What the two receipt-item wrappers (the plain and the marked item) share: the enumerations of
// the item type (tag 1212), the VAT rate (tag 1199) and the payment method (tag 1214), the
// choice lists of the dialogs' combo boxes, and the agent-data and industry-requisite
// conversions between an item and its map forms.
//
// A wrapper inherits this gadget next to its QObject base, so the enumerators read as its own
// (SimpleReceiptOperationWrapper::Product) and its properties take the registered types.
//
// Every choice-list row is a QVariantMap {"code": int, "name": QString}; a list property's index
// is the row in that list.
class ReceiptItemTables
{
    Q_GADGET
public:
    enum ROperationType {
        ROTInvalid = 0,
        Product = 1,
        ExcisableProduct = 2,
        Job = 3,
        Service = 4,
        GameRate = 5,
        GamePrize = 6,
        Lottery = 7,
        LotteryPrize = 8,
        RiaRights = 9,
        PrepaymentOp = 10,
        AgentCommission = 11,
        Fine = 12,
        Another = 13,
        PropertyRight = 14,
        NonReleaseIncome = 15,
        AnotherPayments = 16,
        TradeFee = 17,
        SpaFee = 18,
        Deposit = 19,
        Cconsumption = 20,
        PensionContribution = 21,
        PensionContribution2 = 22,
        MedicalContribution = 23,
        MedicalContribution2 = 24,
        SocialContribution = 25,
        CasinoPayment = 26,
        PaymentOfMoney = 27,
        ExcisableLabledWitoutCodeProduct = 30,
        ExcisableLabledProduct = 31,
        LabledWitoutCodeProduct = 32,
        LabledProduct = 33
    };
    Q_ENUM(ROperationType)

    enum VatRate {
        Vat20 = 1,
        Vat10 = 2,
        Vat20_120 = 3,
        Vat10_110 = 4,
        Vat0 = 5,
        VatNone = 6,
        Vat5 = 7,
        Vat7 = 8,
        Vat5_105 = 9,
        Vat7_107 = 10,
        Vat22 = 11,
        Vat22_122 = 12
    };
    Q_ENUM(VatRate)

    enum ItemPaymentType {
        FullPrepayment = 1,
        Prepayment = 2,
        Advance = 3,
        FullPayment = 4,
        PartialPayment = 5,
        Credit = 6,
        CrediPayment = 7
    };
    Q_ENUM(ItemPaymentType)

    // One row of a choice list.
    static QVariantMap choiceRow(int code, const QString &name);
    // The first row whose "code" equals code, or -1.
    static int rowOfCode(const QVariantList &rows, int code);

    // True for the item types 1 to 27 and 30 to 33.
    static bool isKnownOpType(int type);
    // The row of an item type: {"code": type, "name": opTypeName(type)}.
    static QVariantMap opTypeRow(ROperationType type);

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

// The Russian text of an item type; empty for 0, 28, 29 and every value above 33.
QString opTypeName(ReceiptItemTables::ROperationType type);

#endif // RECEIPTITEMTABLES_H
