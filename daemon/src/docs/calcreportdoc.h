#ifndef CALCREPORTDOC_H
#define CALCREPORTDOC_H

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "docs/basedoc.h"
#include "docs/workdocextras.h"
#include "fs/fsshortcounters.h"
#include "fs/fstotalcounters.h"
#include "fs/tlv.h"

class CoreRegData;

// The request for a report on the current state of settlements (operation 0x200e): the fields
// of every shift-bound request and the records that it sends to the storage with the report.
class CalcReportIncoming : public BaseWorkIncoming
{
public:
    // Empty, from a request map (BaseWorkIncoming::parseMap) or as a copy.
    using BaseWorkIncoming::BaseWorkIncoming;

    // The additional requisite and data (1280, 1281), an address and a place other than the
    // registered ones (1009, 1187); each only when given.
    Tlv::Stlv toTlv(const CoreRegData &regData) const;
};

// The report on the current state of settlements, fiscal document type 21: the offline flag,
// what the operator has not yet received (counts, the first document's number and date, its
// totals), the key resource, the storage's totals and the report's additional requisite.
class CalcReportDoc : public BaseWorkDoc
{
    Q_OBJECT
public:
    static constexpr int DOC_TYPE = 21;
    static constexpr quint16 TAG_OFFLINE_MODE = 1002;
    static constexpr quint16 TAG_NOT_SENDED_DOCS = 1097;
    static constexpr quint16 TAG_FIRST_NOT_SENDED_DOC_DT = 1098;
    static constexpr quint16 TAG_FIRST_NOT_SENDED_DOC = 1116;
    static constexpr quint16 TAG_KEYS_RESOURCE = 1213;
    static constexpr quint16 TAG_ADDITIONAL_PARAM = 1280;
    static constexpr quint16 TAG_ADDITIONAL_DATA = 1281;
    static constexpr quint16 TAG_NOT_SENDED_NOTIFICATIONS = 2104;

    explicit CalcReportDoc(QObject *parent = nullptr);
    ~CalcReportDoc() override = default;

    bool offlineMode() const { return offlineMode_; }
    void setOfflineMode(bool offlineMode) { offlineMode_ = offlineMode; }
    quint32 notSendedDocs() const { return notSendedDocs_; }
    void setNotSendedDocs(quint32 count) { notSendedDocs_ = count; }
    quint32 firstNotSendedDoc() const { return firstNotSendedDoc_; }
    void setFirstNotSendedDoc(quint32 number) { firstNotSendedDoc_ = number; }
    quint32 notSendedNotifications() const { return notSendedNotifications_; }
    void setNotSendedNotifications(quint32 count) { notSendedNotifications_ = count; }
    quint16 keysResource() const { return keysResource_; }
    void setKeysResource(quint16 resource) { keysResource_ = resource; }
    const QDate &firstNotSendedDocDt() const { return firstNotSendedDocDt_; }
    void setFirstNotSendedDocDt(const QDate &date) { firstNotSendedDocDt_ = date; }
    const QString &additionalParam() const { return extras_.additionalParam(); }
    void setAdditionalParam(const QString &param) { extras_.setAdditionalParam(param); }
    const QByteArray &additionalData() const { return extras_.additionalData(); }
    void setAdditionalData(const QByteArray &data) { extras_.setAdditionalData(data); }
    const FsTotalCounters &fsCounters() const { return fsCounters_; }
    void setFsCounters(const FsTotalCounters &counters) { fsCounters_ = counters; }
    const FsShortCounters &notSendedCounters() const { return notSendedCounters_; }
    void setNotSendedCounters(const FsShortCounters &counters) { notSendedCounters_ = counters; }

    // The request's header and footer always; its texts and data where overwrite is set or the
    // report has none of its own. The cashier, the cashier's INN and ctext are not taken.
    void parseFromIncoming(const CalcReportIncoming &incoming, bool overwrite);

    // Resets this class's fields only.
    void clean() override;
    // "offlineMode" as the int 0 or 1.
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    // Starts from clean(); a missing key gives false, 0, a null date or an empty record.
    void parseMap(const QVariantMap &map) override;
    QVariantList savedFields() const override;
    void parseFromTlv(const Tlv &tlv) override;
    void setSavedField(const QString &name, const QString &value) override;
    void setRegData(const CoreRegData &regData, bool overwrite) override;

protected:
    void fillHtml(DocHtml &page) const override;

private:
    // This class's entries of the internal or the external map.
    QVariantMap ownMap(bool external) const;

    bool offlineMode_ = false;
    quint32 notSendedDocs_ = 0;
    quint32 firstNotSendedDoc_ = 0;
    quint32 notSendedNotifications_ = 0;
    quint16 keysResource_ = 0;
    QDate firstNotSendedDocDt_;
    WorkDocExtras extras_;
    FsTotalCounters fsCounters_;
    FsShortCounters notSendedCounters_;
};

#endif // CALCREPORTDOC_H
