#ifndef CYCLEOPENDOC_H
#define CYCLEOPENDOC_H

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "docs/basedoc.h"
#include "docs/workdocextras.h"
#include "fs/tlv.h"

class CoreRegData;

// The request to open a shift (operation 0x2007): the fields of every shift-bound request and
// the records that it sends to the storage with the open command.
class CycleOpenIncoming : public BaseWorkIncoming
{
public:
    // Empty, from a request map (BaseWorkIncoming::parseMap) or as a copy.
    using BaseWorkIncoming::BaseWorkIncoming;

    // The cashier (1021, with 1203 for a valid INN), the report's additional requisite and
    // data (1276, 1277), an address and a place other than the registered ones (1009, 1187),
    // then always the register's firmware version (1188) and format version (1189) of the
    // registration.
    QList<Tlv> toTlv(const CoreRegData &regData) const;
};

// The shift-open report, fiscal document type 2: the storage's FS and OFD warning words, the
// register's format and firmware versions, the cashier and the report's additional requisite
// and data.
class CycleOpenDoc : public BaseWorkDoc
{
    Q_OBJECT
public:
    static constexpr int DOC_TYPE = 2;
    static constexpr quint16 TAG_CASHBOX_VERSION = 1188;
    static constexpr quint16 TAG_CASHBOX_FFD = 1189;
    static constexpr quint16 TAG_ADDITIONAL_PARAM = 1276;
    static constexpr quint16 TAG_ADDITIONAL_DATA = 1277;

    explicit CycleOpenDoc(QObject *parent = nullptr);
    ~CycleOpenDoc() override = default;

    const quint32 &warnings() const { return warnings_; }
    void setWarnings(const quint32 &warnings) { warnings_ = warnings; }
    const quint32 &ofdWarnings() const { return ofdWarnings_; }
    void setOfdWarnings(const quint32 &ofdWarnings) { ofdWarnings_ = ofdWarnings; }
    quint8 cashboxFfd() const { return cashboxFfd_; }
    void setCashboxFfd(quint8 cashboxFfd) { cashboxFfd_ = cashboxFfd; }
    const QString &cashier() const { return extras_.cashier(); }
    void setCashier(const QString &cashier) { extras_.setCashier(cashier); }
    const QString &cashboxVersion() const { return cashboxVersion_; }
    void setCashboxVersion(const QString &version) { cashboxVersion_ = version; }
    const QString &cashierInn() const { return extras_.cashierInn(); }
    void setCashierInn(const QString &cashierInn) { extras_.setCashierInn(cashierInn); }
    const QString &additionalParam() const { return extras_.additionalParam(); }
    void setAdditionalParam(const QString &param) { extras_.setAdditionalParam(param); }
    const QByteArray &additionalData() const { return extras_.additionalData(); }
    void setAdditionalData(const QByteArray &data) { extras_.setAdditionalData(data); }

    // The request's header and footer always; its cashier, texts and data where overwrite is set
    // or the report has none of its own. The request's ctext is not taken.
    void parseFromIncoming(const CycleOpenIncoming &incoming, bool overwrite);

    // Cleans the shift-bound base too.
    void clean() override;
    QVariantMap toMap() const override;
    // The warning words as named booleans, the register's format version as its text.
    QVariantMap toExternalMap() const override;
    // Starts from clean(); a map without "cashboxFfd" leaves the code 0.
    void parseMap(const QVariantMap &map) override;
    QVariantList savedFields() const override;
    void parseFromTlv(const Tlv &tlv) override;
    void setSavedField(const QString &name, const QString &value) override;
    // The register's format version always; its firmware version where the report has none or
    // overwrite is set.
    void setRegData(const CoreRegData &regData, bool overwrite) override;

protected:
    void fillHtml(DocHtml &page) const override;

private:
    quint32 warnings_ = 0;
    quint8 cashboxFfd_ = DEFAULT_CASHBOX_FFD;
    quint32 ofdWarnings_ = 0;
    QString cashboxVersion_;
    WorkDocExtras extras_;

    // Format 1.2.
    static constexpr quint8 DEFAULT_CASHBOX_FFD = 4;
};

#endif // CYCLEOPENDOC_H
