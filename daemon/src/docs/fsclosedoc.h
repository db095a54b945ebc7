#ifndef FSCLOSEDOC_H
#define FSCLOSEDOC_H

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "docs/basedoc.h"
#include "docs/workdocextras.h"
#include "fs/fstotalcounters.h"
#include "fs/tlv.h"

class CoreRegData;

// The request to close the fiscal storage (operation 0x2015): the fields of every shift-bound
// request and the records that it sends to the storage with the closing.
class FsCloseIncoming : public BaseWorkIncoming
{
public:
    // Empty, from a request map (BaseWorkIncoming::parseMap) or as a copy.
    using BaseWorkIncoming::BaseWorkIncoming;

    // The additional requisite and data (1282, 1283) when given, the cashier (1021, with 1203
    // for a valid INN) when given, then always the user's name (1048, trimmed), the address
    // (1009) and the place (1187), each the registered one where the request has none.
    Tlv::Stlv toTlv(const CoreRegData &regData) const;
};

// The report on closing the fiscal storage, fiscal document type 6: the cashier, the report's
// additional requisite and data, and the storage's totals at the closing.
class FsCloseDoc : public BaseWorkDoc
{
    Q_OBJECT
public:
    static constexpr int DOC_TYPE = 6;
    static constexpr quint16 TAG_ADDITIONAL_PARAM = 1282;
    static constexpr quint16 TAG_ADDITIONAL_DATA = 1283;

    explicit FsCloseDoc(QObject *parent = nullptr);
    ~FsCloseDoc() override = default;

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

    // The request's header and footer always; its cashier, texts and data where overwrite is set
    // or the report has none of its own. The request's ctext is not taken.
    void parseFromIncoming(const FsCloseIncoming &incoming, bool overwrite);

    // Resets this class's fields only.
    void clean() override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    // Starts from clean(); a missing key gives an empty text, no bytes or cleared counters.
    void parseMap(const QVariantMap &map) override;
    QVariantList savedFields() const override;
    void parseFromTlv(const Tlv &tlv) override;
    void setSavedField(const QString &name, const QString &value) override;
    void setRegData(const CoreRegData &regData, bool overwrite) override;

protected:
    void fillHtml(DocHtml &page) const override;

private:
    WorkDocExtras extras_;
    FsTotalCounters fsCounters_;
};

#endif // FSCLOSEDOC_H
