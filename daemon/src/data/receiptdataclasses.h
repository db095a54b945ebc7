#ifndef RECEIPTDATACLASSES_H
#define RECEIPTDATACLASSES_H

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include "data/coreapiconst.h"
#include "fs/tlv.h"

// The optional structured requisites of a receipt: plain values that convert between the
// request map, the internal and external maps and the fiscal record, and check themselves.
//
// Text setters and map readers pass free text through FormatUtils::toCp866Text, so that only
// characters the fiscal storage's code page holds are kept (the buyer's INN is kept as given).
// Map readers read every key: a missing key clears its field. Record writers give the empty
// record (tag 0) when there is nothing valid to write.

// Additional user requisite, record 1084: name 1085 and value 1086.
class ReceiptAdditionalUserParam
{
public:
    ReceiptAdditionalUserParam() = default;
    explicit ReceiptAdditionalUserParam(const QVariantMap &map);
    ReceiptAdditionalUserParam(const ReceiptAdditionalUserParam &other) = default;
    ReceiptAdditionalUserParam(ReceiptAdditionalUserParam &&other) noexcept = default;
    ReceiptAdditionalUserParam &operator=(const ReceiptAdditionalUserParam &other) = default;
    ReceiptAdditionalUserParam &operator=(ReceiptAdditionalUserParam &&other) noexcept = default;
    ~ReceiptAdditionalUserParam() = default;

    bool operator==(const ReceiptAdditionalUserParam &other) const;
    bool operator!=(const ReceiptAdditionalUserParam &other) const;

    const QString &name() const { return name_; }
    void setName(const QString &name);
    const QString &value() const { return value_; }
    void setValue(const QString &value);

    // Both texts empty.
    bool isEmpty() const;

    // Name up to 64 characters, value up to 256, neither empty; with allowEmpty an empty
    // requisite passes. Resets code and message first.
    bool isValid(bool allowEmpty, CoreApiConst::ErrorCode &code, QString &msg) const;

    // Keys "name" and "value"; the same map is the external form. Empty for an empty requisite.
    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

    // 1084 holding 1085 and 1086, unless both texts are empty.
    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    QString name_;
    QString value_;
};

// Operational requisite of the receipt, record 1270: operation code 1271, data 1272 and time
// 1273.
class ReceiptOperationalParam
{
public:
    ReceiptOperationalParam() = default;
    explicit ReceiptOperationalParam(const QVariantMap &map);
    ReceiptOperationalParam(const ReceiptOperationalParam &other) = default;
    ReceiptOperationalParam(ReceiptOperationalParam &&other) noexcept = default;
    ReceiptOperationalParam &operator=(const ReceiptOperationalParam &other) = default;
    ReceiptOperationalParam &operator=(ReceiptOperationalParam &&other) noexcept = default;
    ~ReceiptOperationalParam() = default;

    bool operator==(const ReceiptOperationalParam &other) const;
    bool operator!=(const ReceiptOperationalParam &other) const;

    quint8 code() const { return code_; }
    void setCode(quint8 code);
    const QDateTime &dt() const { return dt_; }
    void setDt(const QDateTime &dt);
    const QString &data() const { return data_; }
    void setData(const QString &data);

    // Code 0, no valid time and no data.
    bool isEmpty() const;
    // A valid time and data: only then is the requisite written to maps and records.
    bool isFilled() const;

    // A valid time and data of at most 64 characters; the code is not checked. With allowEmpty
    // an empty requisite passes. Resets code and message first.
    bool isValid(bool allowEmpty, CoreApiConst::ErrorCode &code, QString &msg) const;

    // Keys "code", "dt" (ISO text with offset) and "data"; also the external form. Empty
    // unless filled.
    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

    // 1270 holding 1271, 1273 and 1272, when filled.
    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    quint8 code_ = 0;
    QDateTime dt_;
    QString data_;
};

// The buyer, record 1256: name 1227, INN 1228, birth date 1243, citizenship 1244, identity
// document code 1245 and data 1246, address 1254. A buyer is identified either by INN or by
// birth date and identity document.
class BuyerInfo
{
public:
    BuyerInfo() = default;
    explicit BuyerInfo(const QVariantMap &map);
    BuyerInfo(const BuyerInfo &other) = default;
    BuyerInfo(BuyerInfo &&other) noexcept = default;
    BuyerInfo &operator=(const BuyerInfo &other) = default;
    BuyerInfo &operator=(BuyerInfo &&other) noexcept = default;
    ~BuyerInfo() = default;

    bool operator==(const BuyerInfo &other) const;
    bool operator!=(const BuyerInfo &other) const;

    const QString &name() const { return name_; }
    void setName(const QString &name);
    // Kept exactly as given.
    const QString &inn() const { return inn_; }
    void setInn(const QString &inn);
    const QDate &birthDay() const { return birthDay_; }
    void setBirthDay(const QDate &birthDay);
    // Country code.
    const QString &citizenship() const { return citizenship_; }
    void setCitizenship(const QString &citizenship);
    const QString &docCode() const { return docCode_; }
    void setDocCode(const QString &docCode);
    const QString &docData() const { return docData_; }
    void setDocData(const QString &docData);
    const QString &address() const { return address_; }
    void setAddress(const QString &address);

    // Identity document codes of citizens ("21", "22", "26", "27", "28").
    static const QSet<QString> &citizenDocCodes();
    // Identity document codes of foreigners ("31" to "38", "40").
    static const QSet<QString> &foreignDocCodes();

    // No name, or neither an INN nor all of birth date, document code and document data.
    bool isEmpty() const;

    // Every failure has code 1304. With allowEmpty an empty buyer passes. Resets code and
    // message first.
    bool isValid(bool allowEmpty, CoreApiConst::ErrorCode &code, QString &msg) const;
    // The same check without allowEmpty.
    bool isValid() const;

    // The seven keys as texts (an invalid birth date as an empty text); empty for an empty
    // buyer.
    QVariantMap toMap() const;
    // The seven keys; an empty text or an invalid birth date as a null value.
    QVariantMap toExternalMap() const;
    void parseMap(const QVariantMap &map);

    // 1256 for a valid buyer: the name, then the INN (and the address) or the birth date and
    // the document (and the citizenship for a foreign document).
    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    QString name_;
    QString inn_;
    QDate birthDay_;
    QString citizenship_;
    QString docCode_;
    QString docData_;
    QString address_;
};

// Basis of a correction receipt, record 1174: date of the corrected settlement 1178 and number
// of the tax authority's order 1179. isIndependent marks a correction on the owner's own
// initiative, made without an order.
class CorrectionReason
{
public:
    CorrectionReason() = default;
    explicit CorrectionReason(const QVariantMap &map);
    CorrectionReason(const CorrectionReason &other) = default;
    CorrectionReason(CorrectionReason &&other) noexcept = default;
    CorrectionReason &operator=(const CorrectionReason &other) = default;
    CorrectionReason &operator=(CorrectionReason &&other) noexcept = default;
    ~CorrectionReason() = default;

    bool operator==(const CorrectionReason &other) const;
    bool operator!=(const CorrectionReason &other) const;

    const QDate &date() const { return date_; }
    void setDate(const QDate &date);
    const QString &docNumber() const { return docNumber_; }
    void setDocNumber(const QString &docNumber);
    bool isIndependent() const { return isIndependent_; }
    void setIsIndependent(bool isIndependent);

    // A valid date and an order number of at most 32 characters, which may be empty only on
    // own initiative. Code and message are set on failure only and otherwise left as they are.
    bool isValid(CoreApiConst::ErrorCode &code, QString &msg) const;
    bool isValid() const;

    // "date" (ISO, empty text when invalid) and "isIndependent" always, "docNumber" when not
    // blank; also the external form.
    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

    // 1174 for a valid basis: 1178, and 1179 when there is an order number and the correction
    // is not on own initiative.
    Tlv toTlv() const;
    // Reads date and number; isIndependent is not in the record and stays as it is.
    void parseTlv(const Tlv &tlv);

private:
    QDate date_;
    QString docNumber_;
    bool isIndependent_ = false;
};

Q_DECLARE_METATYPE(ReceiptAdditionalUserParam)
Q_DECLARE_METATYPE(ReceiptOperationalParam)
Q_DECLARE_METATYPE(BuyerInfo)
Q_DECLARE_METATYPE(CorrectionReason)

#endif // RECEIPTDATACLASSES_H
