#ifndef RECEIPT_H
#define RECEIPT_H

#include "data/agentdata.h"
#include "data/cardpaymentinfo.h"
#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "data/receiptbankincoming.h"
#include "data/receiptdataclasses.h"
#include "data/receiptoperation.h"
#include "data/simplereceiptoperation.h"
#include "docs/basedoc.h"
#include "fs/tlv.h"
#include "utils/fixnumber.h"

#include <QFlags>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>

class RegData;

// Kind of a receipt request. Correction comes with the request; the other four follow the
// registration's conditions of use (tag 1290).
enum class ReceiptOption : quint32 {
    Correction = 0x01, // correction receipt
    Fosa = 0x02, // strict-reporting form instead of a receipt
    InternetOnly = 0x04, // settlements on the internet only
    LabledProducts = 0x08, // registered for marked goods
    ExcisableProducts = 0x10 // registered for excisable goods
};
Q_DECLARE_FLAGS(ReceiptOptions, ReceiptOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ReceiptOptions)

// One receipt or correction receipt request on its way from a client to the fiscal storage:
// its kind, payment attribute (tag 1054) and tax system (tag 1055), the payments by kind, the
// VAT sums by rate, the items and the optional receipt-level requisites. The shift-bound texts
// (cashier, address, place, ...) come from BaseWorkIncoming.
//
// Money is held at multiplier 100. Every sum is optional: the map forms write only what is set.
// A VAT sum given by the client wins over the one computed from the items.
//
// Items are held through shared pointers: copies of a receipt share their item objects. An item
// may be a marked item (ReceiptOperation).
//
// A sum key that a request map carries but that cannot be read as a sum (a JSON number, a text
// that is not a number) is remembered: the field holds 0.00 as the reader gives it, and isValid
// fails with code 2 naming the key until the field is set again.
class Receipt : public BaseWorkIncoming
{
public:
    using OperationPtr = QSharedPointer<SimpleReceiptOperation>;
    using Operations = QList<OperationPtr>;
    using LabledOperationPtr = QSharedPointer<ReceiptOperation>;
    using Sum = std::optional<FixNumber>;

    // labelsCheckResult value of a receipt whose marking codes have not been checked.
    static constexpr quint8 LABELS_NOT_CHECKED = 0xFF;
    // The largest total the register signs, in kopecks: its receipt command holds five bytes.
    static constexpr qint64 MAX_TOTAL_KOPECKS = (qint64(1) << 40) - 1;

    Receipt();
    explicit Receipt(const QVariantMap &map);
    Receipt(const Receipt &other) = default;
    Receipt(Receipt &&other) noexcept = default;
    Receipt &operator=(const Receipt &other) = default;
    Receipt &operator=(Receipt &&other) noexcept = default;
    ~Receipt() override;

    // Items are equal when both lists hold the same item objects; the computed VAT sums and the
    // labels cache take no part.
    bool operator==(const Receipt &other) const;
    bool operator!=(const Receipt &other) const { return !(*this == other); }

    void clean() override;

    // ---- Kind

    const ReceiptOptions &options() const { return options_; }
    void setOptions(const ReceiptOptions &options);
    // Every bit of flag set; a flag of 0 only when no option is set.
    bool testOption(ReceiptOption flag) const { return options_.testFlag(flag); }
    void setOption(ReceiptOption flag, bool on);

    bool isCorrection() const { return testOption(ReceiptOption::Correction); }
    void setCorrection(bool on) { setOption(ReceiptOption::Correction, on); }
    bool isFosa() const { return testOption(ReceiptOption::Fosa); }
    void setFosa(bool on) { setOption(ReceiptOption::Fosa, on); }
    bool isInternetOnly() const { return testOption(ReceiptOption::InternetOnly); }
    void setInternetOnly(bool on) { setOption(ReceiptOption::InternetOnly, on); }
    bool isLabledProducts() const { return testOption(ReceiptOption::LabledProducts); }
    void setLabledProducts(bool on) { setOption(ReceiptOption::LabledProducts, on); }
    bool isExcisableProducts() const { return testOption(ReceiptOption::ExcisableProducts); }
    void setExcisableProducts(bool on) { setOption(ReceiptOption::ExcisableProducts, on); }

    // Fiscal document type: 3 receipt, 4 strict-reporting form, 31 correction, 41 correction
    // on a strict-reporting form.
    int docType() const;

    quint8 paymentAttr() const { return paymentAttr_; }
    void setPaymentAttr(fdf::PaymentType attr);
    quint8 tax() const { return tax_; }
    void setTax(fdf::Tax tax) { tax_ = tax; }

    // Return of income or return of expense.
    bool isReturn() const;
    // Money goes to the buyer: return of income or expense.
    bool isPayout() const;

    // ---- Sums

    // The given total, else the sum of the items' costs.
    FixNumber amount() const;
    void setAmount(const Sum &amount);

    Sum cash() const { return sums_[SumCash]; }
    Sum card() const { return sums_[SumCard]; }
    Sum prepay() const { return sums_[SumPrepay]; }
    Sum postpay() const { return sums_[SumPostpay]; }
    Sum barter() const { return sums_[SumBarter]; }
    // Kept only at multiplier 100 and above 0; anything else empties the field.
    void setCash(const FixNumber &sum);
    void setCard(const FixNumber &sum);
    void setPrepay(const FixNumber &sum);
    void setPostpay(const FixNumber &sum);
    void setBarter(const FixNumber &sum);
    // Stored as given; an empty value empties the field.
    void setCash(const Sum &sum);
    void setCard(const Sum &sum);
    void setPrepay(const Sum &sum);
    void setPostpay(const Sum &sum);
    void setBarter(const Sum &sum);

    // Change handed back on an income receipt paid in cash; 0 otherwise.
    FixNumber change() const;

    // The VAT sum of a rate (1 to 12): the given one when set, else the one computed from the
    // items (which may be empty too).
    Sum vat(fdf::VatRate rate) const;
    // The sum as the client gave it.
    Sum givenVat(fdf::VatRate rate) const;
    // Stored as given; rates outside 1 to 12 are ignored.
    void setVat(fdf::VatRate rate, const Sum &sum);

    Sum vat20() const { return vat(fdf::VatRate::Vat20); }
    Sum vat10() const { return vat(fdf::VatRate::Vat10); }
    Sum vat0() const { return vat(fdf::VatRate::Vat0); }
    Sum vatNone() const { return vat(fdf::VatRate::NoVat); }
    Sum vat20_120() const { return vat(fdf::VatRate::Vat20_120); }
    Sum vat10_110() const { return vat(fdf::VatRate::Vat10_110); }
    Sum vat5() const { return vat(fdf::VatRate::Vat5); }
    Sum vat7() const { return vat(fdf::VatRate::Vat7); }
    Sum vat5_105() const { return vat(fdf::VatRate::Vat5_105); }
    Sum vat7_107() const { return vat(fdf::VatRate::Vat7_107); }
    Sum vat22() const { return vat(fdf::VatRate::Vat22); }
    Sum vat22_122() const { return vat(fdf::VatRate::Vat22_122); }
    void setVat20(const Sum &sum) { setVat(fdf::VatRate::Vat20, sum); }
    void setVat10(const Sum &sum) { setVat(fdf::VatRate::Vat10, sum); }
    void setVat0(const Sum &sum) { setVat(fdf::VatRate::Vat0, sum); }
    void setVatNone(const Sum &sum) { setVat(fdf::VatRate::NoVat, sum); }
    void setVat20_120(const Sum &sum) { setVat(fdf::VatRate::Vat20_120, sum); }
    void setVat10_110(const Sum &sum) { setVat(fdf::VatRate::Vat10_110, sum); }
    void setVat5(const Sum &sum) { setVat(fdf::VatRate::Vat5, sum); }
    void setVat7(const Sum &sum) { setVat(fdf::VatRate::Vat7, sum); }
    void setVat5_105(const Sum &sum) { setVat(fdf::VatRate::Vat5_105, sum); }
    void setVat7_107(const Sum &sum) { setVat(fdf::VatRate::Vat7_107, sum); }
    void setVat22(const Sum &sum) { setVat(fdf::VatRate::Vat22, sum); }
    void setVat22_122(const Sum &sum) { setVat(fdf::VatRate::Vat22_122, sum); }

    // Recomputes the VAT sums of every rate from the items' costVat.
    void calcVats();

    // The sum keys of the last map read whose values could not be read as sums, in reading
    // order; a setter of the field takes its key off the list.
    const QStringList &badSumKeys() const { return badSumKeys_; }

    // ---- Sub-records and texts

    std::optional<ReceiptAdditionalUserParam> userParam() const { return userParam_; }
    void setUserParam(const std::optional<ReceiptAdditionalUserParam> &param)
    {
        userParam_ = param;
    }
    std::optional<BuyerInfo> buyerInfo() const { return buyerInfo_; }
    void setBuyerInfo(const std::optional<BuyerInfo> &info) { buyerInfo_ = info; }
    std::optional<ReceiptOperationalParam> operationalParam() const { return operationalParam_; }
    void setOperationalParam(const std::optional<ReceiptOperationalParam> &param)
    {
        operationalParam_ = param;
    }
    std::optional<CorrectionReason> correctionReason() const { return correctionReason_; }
    void setCorrectionReason(const std::optional<CorrectionReason> &reason)
    {
        correctionReason_ = reason;
    }
    // The bank-terminal request of the cashier program; the map forms leave it out.
    std::optional<ReceiptBankIncoming> iBank() const { return iBank_; }
    void setIBank(std::optional<ReceiptBankIncoming> bank) { iBank_ = bank; }
    // Whether the attached bank record asks for the bank terminal.
    bool usePosFeature() const { return iBank_ && iBank_->usePosTerminal(); }

    std::optional<CardPaymentsInfo> cardPayments() const { return cardPayments_; }
    // Takes "cardPayments" off the bad sum keys.
    void setCardPayments(const std::optional<CardPaymentsInfo> &payments);
    const QList<IndustryProperty> &industryProperties() const { return industryProperties_; }
    QList<IndustryProperty> &industryProperties() { return industryProperties_; }
    void setIndustryProperties(const QList<IndustryProperty> &properties)
    {
        industryProperties_ = properties;
    }

    // Buyer's phone number or e-mail address, tag 1008; kept as given.
    const QString &buyerPhone() const { return buyerPhone_; }
    void setBuyerPhone(const QString &phone) { buyerPhone_ = phone; }
    // Number of the automatic device, tag 1036; normalised to what CP866 holds.
    const QString &boxId() const { return boxId_; }
    void setBoxId(const QString &boxId);
    bool internetPayment() const { return internetPayment_; }
    void setInternetPayment(bool on) { internetPayment_ = on; }
    // Outcome of the marking-code checks for tag 2107: 0 or 1; LABELS_NOT_CHECKED otherwise.
    quint8 labelsCheckResult() const { return labelsCheckResult_; }
    void setLabelsCheckResult(quint8 result) { labelsCheckResult_ = result; }

    // ---- Items

    int count() const { return int(operations_.size()); }
    // An empty pointer outside the list.
    const OperationPtr &operator[](int index) const;
    const Operations &operations() const { return operations_; }
    void setOperations(const Operations &operations);

    // Appends a copy of the item (of its own class); returns its index.
    int addOperation(const SimpleReceiptOperation &operation);
    int addOperation(const ReceiptOperation &operation);
    // Replaces the item at index with a copy, or appends at index count(). Returns the index,
    // or -1 for an index below 0 or above count().
    int setOperation(const SimpleReceiptOperation &operation, int index);
    int setOperation(const ReceiptOperation &operation, int index);
    // Returns the new count, or the unchanged count for an index outside the list.
    int removeOpearation(int index);
    // One unit more or less of the item at index; an index outside the list is ignored.
    void addQuantity(int index);
    void subQuantity(int index);

    // The marked items in list order: those holding a check result when withResult, those
    // without one when withoutResult.
    QList<LabledOperationPtr> labledOperations(bool withResult, bool withoutResult) const;
    // The items that are not marked items.
    Operations simpleOperations() const;

    // A receipt that may carry marked goods: not a strict-reporting form, income or its
    // return, and registered for marked goods.
    bool mayBeLabled() const;
    // mayBeLabled and at least one marked item. Cached until the items, the options or the
    // payment attribute change.
    bool containsLabels() const;

    // ---- Map forms

    // Replaces the whole content of the receipt with what the map gives, either map form.
    void parseMap(const QVariantMap &map);
    // Sums as FixNumber maps; only what is set.
    QVariantMap toMap() const override;
    // The form for API clients: no options, sums as decimal texts.
    QVariantMap toExternalMap() const;

    // Whether the two requests sign the same: payment attribute, tax system, total, the five
    // payment sums, the VAT sums given, the cashier and the cashier's INN, address, place,
    // owner's name, additional requisite, buyer's contact, automatic device's number, internet
    // payment, the user's requisite, the operational requisite, the buyer's data, the
    // industry requisites, the card payments, the correction reason, and the items in order
    // (each with every record it signs, its marking code's records included). A repeat under
    // the id of a signed request must carry what that one carried, whatever its text's form.
    bool hasSameFiscalContent(const Receipt &other) const;

    // ---- Validation

    // Checks the receipt against the registration data; stops at the first fault with its
    // result code and a message naming the requisite.
    bool isValid(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const;
    bool isValid(const RegData &reg) const;

    // ---- Fiscal records

    // The records of the receipt command: the unmarked items, the tax system, the payments, the
    // VAT sums and the other requisites.
    Tlv::Stlv toTlv(const RegData &reg) const;
    // The receipt-level records of the marked-goods command, number being the document number.
    Tlv::Stlv labledOperationsTlvs(const RegData &reg, quint32 number) const;

    // Time-zone number of the host for tag 1011.
    static quint8 timeZoneNumber();

private:
    enum SumField {
        SumAmount,
        SumCash,
        SumCard,
        SumPrepay,
        SumPostpay,
        SumBarter,
        SumCount
    };

    static constexpr int VAT_RATES = 12;

    void setPositiveSum(SumField field, const FixNumber &sum);
    void setSum(SumField field, const Sum &sum);
    void forgetBadSum(const QString &key);
    void dropLabelsCache() { labelsCache_.reset(); }

    FixNumber itemsTotal() const;
    FixNumber nonCashTotal() const;
    // Steps of isValid in their order; each sets the code and the message only when it fails.
    bool checkHead(CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkLabelsAllowed(CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkOperations(CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkTax(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkCashier(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkBuyerContact(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkTexts(const RegData &reg, CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkCorrection(CoreApiConst::ErrorCode &err, QString &msg) const;
    // Refuses (2, naming the key) a total of the items, a VAT sum of their rate or a sum of
    // the payments that does not fit 64 bits, and a VAT sum (given, or of the items) above the
    // items' costs at its rate (above 0 for a rate without items).
    bool checkTotals(CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkSums(CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkSubRecords(CoreApiConst::ErrorCode &err, QString &msg) const;
    bool checkIndustryProperties(CoreApiConst::ErrorCode &err, QString &msg) const;

    // Steps of toTlv in their order.
    void appendOperationTlvs(Tlv::Stlv &list) const;
    void appendPaymentTlvs(Tlv::Stlv &list) const;
    void appendVatTlvs(Tlv::Stlv &list) const;
    void appendPlaceTlvs(const RegData &reg, Tlv::Stlv &list) const;
    void appendCashierTlvs(const RegData &reg, Tlv::Stlv &list) const;
    void appendContactTlvs(const RegData &reg, Tlv::Stlv &list) const;
    void appendSubRecordTlvs(Tlv::Stlv &list) const;
    void appendCorrectionAndFlagTlvs(Tlv::Stlv &list) const;
    void writeMap(QVariantMap &map, bool external) const;

    ReceiptOptions options_;
    quint8 paymentAttr_ = fdf::PaymentUnset;
    quint8 tax_ = 0;
    std::array<Sum, SumCount> sums_;
    // By rate: index 0 is rate 1.
    std::array<Sum, VAT_RATES> givenVats_;
    std::array<Sum, VAT_RATES> calcVats_;
    std::optional<ReceiptAdditionalUserParam> userParam_;
    std::optional<BuyerInfo> buyerInfo_;
    QList<IndustryProperty> industryProperties_;
    std::optional<ReceiptOperationalParam> operationalParam_;
    std::optional<CorrectionReason> correctionReason_;
    QString buyerPhone_;
    QString boxId_;
    Operations operations_;
    mutable std::optional<bool> labelsCache_;
    quint8 labelsCheckResult_ = LABELS_NOT_CHECKED;
    bool internetPayment_ = false;
    std::optional<CardPaymentsInfo> cardPayments_;
    QStringList badSumKeys_;
    // The first of "paymentAttr" and "tax" of the last map read whose value was no byte (a
    // fraction, or outside 0 to 255); empty when both were.
    QString badByteKey_;
    std::optional<ReceiptBankIncoming> iBank_;
};

Q_DECLARE_METATYPE(Receipt)

#endif // RECEIPT_H
