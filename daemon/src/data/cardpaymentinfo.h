#ifndef CARDPAYMENTINFO_H
#define CARDPAYMENTINFO_H

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "data/coreapiconst.h"
#include "fs/tlv.h"
#include "utils/fixnumber.h"

// One non-cash payment of a receipt, record 1235: sum 1082, way of payment 1236, payment
// identifiers 1237 and additional information 1238.
class CardPaymentInfo
{
public:
    // Longest identifiers and additional text that the fiscal record takes.
    static constexpr int MAX_TEXT_LENGTH = 255;

    CardPaymentInfo() = default;
    explicit CardPaymentInfo(const QVariantMap &map);
    CardPaymentInfo(const CardPaymentInfo &other) = default;
    CardPaymentInfo(CardPaymentInfo &&other) noexcept = default;
    CardPaymentInfo &operator=(const CardPaymentInfo &other) = default;
    CardPaymentInfo &operator=(CardPaymentInfo &&other) noexcept = default;
    ~CardPaymentInfo() = default;

    bool operator==(const CardPaymentInfo &other) const;
    bool operator!=(const CardPaymentInfo &other) const;

    const FixNumber &amount() const { return amount_; }
    void setAmount(const FixNumber &amount);
    void setAmount(quint32 multiplier, qint64 value);
    // Way of non-cash payment; any value is kept.
    quint8 way() const { return way_; }
    void setWay(quint8 way);
    // Both texts are kept exactly as given.
    const QString &ids() const { return ids_; }
    void setIds(const QString &ids);
    const QString &additional() const { return additional_; }
    void setAdditional(const QString &additional);

    void clean();

    // A sum above 0 and both texts of at most MAX_TEXT_LENGTH characters.
    bool isValid() const;
    // The same check, reporting the first fault with code 1304. Code and message are set on
    // failure only and otherwise left as they are.
    bool isValid(CoreApiConst::ErrorCode &code, QString &msg) const;

    // "amount" (the FixNumber map form), "wayType", "ids", "additional".
    QVariantMap toMap() const;
    // As toMap, with "amount" as decimal text.
    QVariantMap toExternalMap() const;
    // "amount" as a sum of kopecks, a text or the map form: one with more decimals that are not
    // zeros, or one that cannot be read, gives 0.00 and, when error is given, error 2 (a
    // missing amount gives 0.00 and error 0); error is set to 0 otherwise.
    void parseMap(const QVariantMap &map, CoreApiConst::ErrorCode *error = nullptr);

    // 1235 holding 1082 (the sum in kopecks), 1236, and 1237 and 1238 when not empty; written
    // whatever the values.
    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    FixNumber amount_;
    quint8 way_ = 0;
    QString ids_;
    QString additional_;
};

// The non-cash payments of a receipt in order, record 1234; the request key is "cardPayments".
class CardPaymentsInfo
{
public:
    CardPaymentsInfo() = default;
    explicit CardPaymentsInfo(const QVariantList &list);
    CardPaymentsInfo(const CardPaymentsInfo &other) = default;
    CardPaymentsInfo(CardPaymentsInfo &&other) noexcept = default;
    CardPaymentsInfo &operator=(const CardPaymentsInfo &other) = default;
    CardPaymentsInfo &operator=(CardPaymentsInfo &&other) noexcept = default;
    ~CardPaymentsInfo() = default;

    bool operator==(const CardPaymentsInfo &other) const;
    bool operator!=(const CardPaymentsInfo &other) const;

    const QList<CardPaymentInfo> &payments() const { return payments_; }
    bool isEmpty() const { return payments_.isEmpty(); }

    // Appends a payment with the defaults.
    void addEmpty();
    // Row operations on an existing payment; a row outside the list changes nothing and gives
    // false.
    bool removeAt(int row);
    bool setPayment(int row, const CardPaymentInfo &payment);

    // At least one payment, every one valid.
    bool isValid() const;
    // An empty list fails without touching code and message; otherwise the first invalid
    // payment reports its fault.
    bool isValid(CoreApiConst::ErrorCode &code, QString &msg) const;

    // The map forms of the valid payments, in order.
    QVariantList toMap() const;
    QVariantList toExternalMap() const;
    // One payment per element of the list, in order; error, when given, is 2 when an amount of
    // one of them could not be read as sent (CardPaymentInfo::parseMap), else 0.
    void parseMap(const QVariantList &list, CoreApiConst::ErrorCode *error = nullptr);

    // 1234 holding the 1235 of every payment; the empty record for an empty list.
    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    QList<CardPaymentInfo> payments_;
};

Q_DECLARE_METATYPE(CardPaymentInfo)
Q_DECLARE_METATYPE(CardPaymentsInfo)

#endif // CARDPAYMENTINFO_H
