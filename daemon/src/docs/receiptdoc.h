#ifndef RECEIPTDOC_H
#define RECEIPTDOC_H

#include "data/agentdata.h"
#include "data/receiptdataclasses.h"
#include "data/simplereceiptoperation.h"
#include "docs/basedoc.h"
#include "utils/fixnumber.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class Receipt;

// The fiscal document of a receipt: what the storage signed for it, filled from the fiscalised
// request, from the storage's records, from the archive's rows or from a map. Items are shared
// pointers: a document made from a request shares the request's item objects. An item whose
// object is a ReceiptOperation is a labelled (marked) item.
class BaseReceiptDoc : public BaseWorkDoc
{
    Q_OBJECT
public:
    using Sum = std::optional<FixNumber>;
    using Operations = QList<QSharedPointer<SimpleReceiptOperation>>;

    static constexpr quint8 PAYMENT_UNSET = 0x80;
    static constexpr quint8 LABELS_UNCHECKED = 255;

    BaseReceiptDoc(int type, QObject *parent = nullptr);
    ~BaseReceiptDoc() override;

    // The document of the receipt's type (3, 4, 31 or 41), filled from it; null for another
    // type. The caller owns the result; pass no parent when keeping it elsewhere.
    static BaseReceiptDoc *createDocFromReceipt(const Receipt &receipt, QObject *parent);

    quint16 receiptNumber() const { return receiptNumber_; }
    void setReceiptNumber(quint16 receiptNumber) { receiptNumber_ = receiptNumber; }
    quint8 paymentAttr() const { return paymentAttr_; }
    void setPaymentAttr(quint8 paymentAttr) { paymentAttr_ = paymentAttr; }
    quint8 tax() const { return tax_; }
    void setTax(quint8 tax) { tax_ = tax; }
    FixNumber amount() const { return amount_; }
    void setAmount(const FixNumber &amount) { amount_ = amount; }
    Sum change() const { return sums_[0]; }
    void setChange(const Sum &sum) { sums_[0] = sum; }
    Sum cash() const { return sums_[1]; }
    void setCash(const Sum &sum) { sums_[1] = sum; }
    Sum card() const { return sums_[2]; }
    void setCard(const Sum &sum) { sums_[2] = sum; }
    Sum prepay() const { return sums_[3]; }
    void setPrepay(const Sum &sum) { sums_[3] = sum; }
    Sum postpay() const { return sums_[4]; }
    void setPostpay(const Sum &sum) { sums_[4] = sum; }
    Sum barter() const { return sums_[5]; }
    void setBarter(const Sum &sum) { sums_[5] = sum; }
    Sum vat20() const { return sums_[6]; }
    void setVat20(const Sum &sum) { sums_[6] = sum; }
    Sum vat10() const { return sums_[7]; }
    void setVat10(const Sum &sum) { sums_[7] = sum; }
    Sum vat0() const { return sums_[8]; }
    void setVat0(const Sum &sum) { sums_[8] = sum; }
    Sum vatNone() const { return sums_[9]; }
    void setVatNone(const Sum &sum) { sums_[9] = sum; }
    Sum vat20_120() const { return sums_[10]; }
    void setVat20_120(const Sum &sum) { sums_[10] = sum; }
    Sum vat10_110() const { return sums_[11]; }
    void setVat10_110(const Sum &sum) { sums_[11] = sum; }
    Sum vat5() const { return sums_[12]; }
    void setVat5(const Sum &sum) { sums_[12] = sum; }
    Sum vat7() const { return sums_[13]; }
    void setVat7(const Sum &sum) { sums_[13] = sum; }
    Sum vat5_105() const { return sums_[14]; }
    void setVat5_105(const Sum &sum) { sums_[14] = sum; }
    Sum vat7_107() const { return sums_[15]; }
    void setVat7_107(const Sum &sum) { sums_[15] = sum; }
    Sum vat22() const { return sums_[16]; }
    void setVat22(const Sum &sum) { sums_[16] = sum; }
    Sum vat22_122() const { return sums_[17]; }
    void setVat22_122(const Sum &sum) { sums_[17] = sum; }
    std::optional<ReceiptAdditionalUserParam> userParam() const { return userParam_; }
    void setUserParam(const std::optional<ReceiptAdditionalUserParam> &param)
    {
        userParam_ = param;
    }
    std::optional<BuyerInfo> buyerInfo() const { return buyerInfo_; }
    void setBuyerInfo(const std::optional<BuyerInfo> &info) { buyerInfo_ = info; }
    const QList<IndustryProperty> &industryProperties() const { return industryProperties_; }
    void setIndustryProperties(const QList<IndustryProperty> &properties)
    {
        industryProperties_ = properties;
    }
    std::optional<ReceiptOperationalParam> operationalParam() const { return operationalParam_; }
    void setOperationalParam(const std::optional<ReceiptOperationalParam> &param)
    {
        operationalParam_ = param;
    }
    const QString &buyerPhone() const { return buyerPhone_; }
    void setBuyerPhone(const QString &phone) { buyerPhone_ = phone; }
    const QString &boxId() const { return boxId_; }
    const QString &ftsSite() const { return ftsSite_; }
    void setFtsSite(const QString &site) { ftsSite_ = site; }
    const QString &ownerEmail() const { return ownerEmail_; }
    void setOwnerEmail(const QString &email) { ownerEmail_ = email; }
    const QString &cashier() const { return cashier_; }
    void setCashier(const QString &cashier) { cashier_ = cashier; }
    const QString &cashierInn() const { return cashierInn_; }
    void setCashierInn(const QString &cashierInn) { cashierInn_ = cashierInn; }
    const QString &additionalParam() const { return additionalParam_; }
    void setAdditionalParam(const QString &param) { additionalParam_ = param; }
    const Operations &operations() const { return operations_; }
    void setOperations(const Operations &operations) { operations_ = operations; }
    quint8 labelsCheckResult() const { return labelsCheckResult_; }
    void setLabelsCheckResult(quint8 result) { labelsCheckResult_ = result; }

    // "t=...&s=...&fn=...&i=...&fp=...&n=...", the same whatever the locale.
    QString qrCodeText() const;

    void clean() override;
    QVariantMap toMap() const override;
    // With "qr", the QR code text; a copy without its payment attribute has none.
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    QVariantList savedFields() const override;
    void parseFromTlv(const Tlv &tlv) override;
    void setSavedField(const QString &name, const QString &value) override;
    // Then the e-mail and the tax service's site always, the device number when there is none.
    void setRegData(const CoreRegData &regData, bool overwrite) override;
    virtual void parseFromReceipt(const Receipt &receipt);

protected:
    void fillHtml(DocHtml &page) const override;
    // Compact JSON text of a map, as the rows hold structures.
    static QString jsonText(const QVariantMap &map);
    // A row {name: value}.
    static QVariantMap row(const QString &name, const QString &value);

private:
    static constexpr int SUM_COUNT = 18;
    // {key, text} pairs that the maps and the rows carry only when the text is not empty: the
    // contact group (buyer's phone, device number, tax service's site, sender's e-mail) stands
    // after the records, the cashier group (cashier, INN, additional requisite) last.
    enum TextGroup {
        ContactTexts,
        CashierTexts
    };
    using TextFields = QList<std::pair<QString, QString>>;
    TextFields filledTexts(TextGroup group) const;
    QVariantMap mapForm(bool external) const;
    void appendOperation(const Tlv &tlv);

    quint16 receiptNumber_ = 0;
    quint8 paymentAttr_ = PAYMENT_UNSET;
    quint8 tax_ = 0;
    FixNumber amount_;
    // change, cash, card, prepay, postpay, barter, then the twelve VAT sums.
    std::array<Sum, SUM_COUNT> sums_;
    std::optional<ReceiptAdditionalUserParam> userParam_;
    std::optional<BuyerInfo> buyerInfo_;
    QList<IndustryProperty> industryProperties_;
    std::optional<ReceiptOperationalParam> operationalParam_;
    QString buyerPhone_;
    QString boxId_;
    QString ftsSite_;
    QString ownerEmail_;
    QString cashier_;
    QString cashierInn_;
    QString additionalParam_;
    Operations operations_;
    quint8 labelsCheckResult_ = LABELS_UNCHECKED;
};

// Cash receipt, type 3.
class ReceiptDoc : public BaseReceiptDoc
{
    Q_OBJECT
public:
    explicit ReceiptDoc(QObject *parent = nullptr);
    ~ReceiptDoc() override;
    // Starts from a cleaned document.
    void parseMap(const QVariantMap &map) override;
};

// Receipt on a strict-reporting form, type 4.
class FosaDoc : public BaseReceiptDoc
{
    Q_OBJECT
public:
    explicit FosaDoc(QObject *parent = nullptr);
    ~FosaDoc() override;
    // Starts from a cleaned document.
    void parseMap(const QVariantMap &map) override;
};

// Correction receipt, type 31: a receipt document with the basis of the correction.
class CorrectionDoc : public BaseReceiptDoc
{
    Q_OBJECT
public:
    explicit CorrectionDoc(QObject *parent = nullptr);
    CorrectionDoc(int type, QObject *parent = nullptr);
    ~CorrectionDoc() override;

    const CorrectionReason &correctionReason() const { return correctionReason_; }
    void setCorrectionReason(const CorrectionReason &reason) { correctionReason_ = reason; }

    void clean() override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    // The receipt's rows, then "correctionReason", always last.
    QVariantList savedFields() const override;
    void parseFromTlv(const Tlv &tlv) override;
    void setSavedField(const QString &name, const QString &value) override;
    void parseFromReceipt(const Receipt &receipt) override;

protected:
    void fillHtml(DocHtml &page) const override;

private:
    CorrectionReason correctionReason_;
};

// Correction receipt on a strict-reporting form, type 41.
class CorrectionFosaDoc : public CorrectionDoc
{
    Q_OBJECT
public:
    explicit CorrectionFosaDoc(QObject *parent = nullptr);
    ~CorrectionFosaDoc() override;
};

#endif // RECEIPTDOC_H
