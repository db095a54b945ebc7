#ifndef CYCLECLOSEDOC_H
#define CYCLECLOSEDOC_H

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "data/cashstatusdata.h"
#include "docs/basedoc.h"
#include "docs/workdocextras.h"
#include "fs/fstotalcounters.h"
#include "fs/tlv.h"

class CoreRegData;

// The request to close a shift (operation 0x2008): the fields of every shift-bound request and
// the records that it adds to the shift-close report.
class CycleCloseIncoming : public BaseWorkIncoming
{
public:
    // Empty, from a request map (BaseWorkIncoming::parseMap) or as a copy.
    using BaseWorkIncoming::BaseWorkIncoming;

    // Settlement of the bank terminal before the shift closes, and whether its failure stops
    // the close. Both are the cashier program's own: the map forms leave them out.
    bool doBankSettlement() const { return doBankSettlement_; }
    void setDoBankSettlement(bool value) { doBankSettlement_ = value; }
    bool bankSettlementErrorIsCycleClosingError() const
    {
        return bankSettlementErrorIsCycleClosingError_;
    }
    void setBankSettlementErrorIsCycleClosingError(bool value)
    {
        bankSettlementErrorIsCycleClosingError_ = value;
    }

    // The cashier (1021, with 1203 for a valid INN), the additional requisite and data (1278,
    // 1279), an address and a place other than the registered ones (1009, 1187), and the low
    // byte of each non-zero marking-check word of the shift (2112 for incorrect marking codes,
    // 2113 for incorrect requests and notifications).
    Tlv::Stlv toTlv(const CoreRegData &regData, const quint32 &incorrectLabelsFlags,
                    const quint32 &incorrectNotificationsFlags) const;

private:
    bool doBankSettlement_ = false;
    bool bankSettlementErrorIsCycleClosingError_ = false;
};

// The shift-close report, fiscal document type 5: the storage's warning words, the shift's
// marking-check words, counts of documents and of what the operator has not yet received, the
// key resource, the storage's and the shift's totals, the register's cash totals and the
// request's cashier and additional requisite.
class CycleCloseDoc : public BaseWorkDoc
{
    Q_OBJECT
public:
    static constexpr int DOC_TYPE = 5;
    static constexpr quint16 TAG_NOT_SENDED_DOCS = 1097;
    static constexpr quint16 TAG_FIRST_NOT_SENDED_DOC_DT = 1098;
    static constexpr quint16 TAG_DOCUMENTS_COUNT = 1111;
    static constexpr quint16 TAG_RECEIPTS_COUNT = 1118;
    static constexpr quint16 TAG_KEYS_RESOURCE = 1213;
    static constexpr quint16 TAG_ADDITIONAL_PARAM = 1278;
    static constexpr quint16 TAG_ADDITIONAL_DATA = 1279;
    static constexpr quint16 TAG_NOT_SENDED_NOTIFICATIONS = 2104;
    static constexpr quint16 TAG_INCORRECT_LABELS = 2112;
    static constexpr quint16 TAG_INCORRECT_NOTIFICATIONS = 2113;

    explicit CycleCloseDoc(QObject *parent = nullptr);
    ~CycleCloseDoc() override = default;

    const quint32 &warnings() const { return warnings_; }
    void setWarnings(const quint32 &warnings) { warnings_ = warnings; }
    const quint32 &ofdWarnings() const { return ofdWarnings_; }
    void setOfdWarnings(const quint32 &ofdWarnings) { ofdWarnings_ = ofdWarnings; }
    const quint32 &incorrectLabelsFlags() const { return incorrectLabelsFlags_; }
    void setIncorrectLabelsFlags(const quint32 &flags) { incorrectLabelsFlags_ = flags; }
    const quint32 &incorrectNotificationsFlags() const { return incorrectNotificationsFlags_; }
    void setIncorrectNotificationsFlags(const quint32 &flags)
    {
        incorrectNotificationsFlags_ = flags;
    }
    quint32 documentsCount() const { return documentsCount_; }
    void setDocumentsCount(quint32 count) { documentsCount_ = count; }
    quint32 receiptsCount() const { return receiptsCount_; }
    void setReceiptsCount(quint32 count) { receiptsCount_ = count; }
    quint32 notSendedDocs() const { return notSendedDocs_; }
    void setNotSendedDocs(quint32 count) { notSendedDocs_ = count; }
    quint32 notSendedNotifications() const { return notSendedNotifications_; }
    void setNotSendedNotifications(quint32 count) { notSendedNotifications_ = count; }
    quint16 keysResource() const { return keysResource_; }
    void setKeysResource(quint16 resource) { keysResource_ = resource; }
    const QDate &firstNotSendedDocDt() const { return firstNotSendedDocDt_; }
    void setFirstNotSendedDocDt(const QDate &date) { firstNotSendedDocDt_ = date; }
    const QString &cashier() const { return extras_.cashier(); }
    void setCashier(const QString &cashier) { extras_.setCashier(cashier); }
    const QString &cashierInn() const { return extras_.cashierInn(); }
    void setCashierInn(const QString &cashierInn) { extras_.setCashierInn(cashierInn); }
    const QString &additionalParam() const { return extras_.additionalParam(); }
    void setAdditionalParam(const QString &param) { extras_.setAdditionalParam(param); }
    const QByteArray &additionalData() const { return extras_.additionalData(); }
    void setAdditionalData(const QByteArray &data) { extras_.setAdditionalData(data); }
    const FsTotalCounters &fsCounters() const { return fsCounters_; }
    void setFsCounters(const FsTotalCounters &counters) { fsCounters_ = counters; }
    const FsTotalCounters &cycleCounters() const { return cycleCounters_; }
    void setCycleCounters(const FsTotalCounters &counters) { cycleCounters_ = counters; }
    CashStatusData cashStatus() const { return cashStatus_; }
    void setCashStatus(const CashStatusData &cashStatus) { cashStatus_ = cashStatus; }

    // The request's header and footer always; its cashier, texts and data where overwrite is set
    // or the report has none of its own. The request's ctext is not taken.
    void parseFromIncoming(const CycleCloseIncoming &incoming, bool overwrite);

    // Resets this class's fields only.
    void clean() override;
    QVariantMap toMap() const override;
    // The four flag words as named booleans instead of numbers.
    QVariantMap toExternalMap() const override;
    // Starts from clean(); a missing key gives 0, an empty text, a null date or an empty record.
    void parseMap(const QVariantMap &map) override;
    QVariantList savedFields() const override;
    void parseFromTlv(const Tlv &tlv) override;
    void setSavedField(const QString &name, const QString &value) override;
    void setRegData(const CoreRegData &regData, bool overwrite) override;

protected:
    void fillHtml(DocHtml &page) const override;

private:
    quint32 warnings_ = 0;
    quint32 ofdWarnings_ = 0;
    quint32 incorrectLabelsFlags_ = 0;
    quint32 incorrectNotificationsFlags_ = 0;
    quint32 documentsCount_ = 0;
    quint32 receiptsCount_ = 0;
    quint32 notSendedDocs_ = 0;
    quint32 notSendedNotifications_ = 0;
    quint16 keysResource_ = 0;
    QDate firstNotSendedDocDt_;
    WorkDocExtras extras_;
    FsTotalCounters fsCounters_;
    FsTotalCounters cycleCounters_;
    CashStatusData cashStatus_;
};

#endif // CYCLECLOSEDOC_H
