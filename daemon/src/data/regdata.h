#ifndef REGDATA_H
#define REGDATA_H

#include "data/coreregdata.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// The result of a registration: the parameters with the date and time, the number and the
// fiscal sign of the registration report and the fiscal storage's number.
class RegData : public CoreRegData
{
public:
    RegData() = default;
    explicit RegData(const CoreRegData &params);
    explicit RegData(const QVariantMap &map);
    RegData(const RegData &other) = default;
    RegData(RegData &&other) noexcept = default;
    ~RegData() override = default;

    RegData &operator=(const RegData &other) = default;
    RegData &operator=(RegData &&other) noexcept = default;

    bool operator==(const RegData &other) const;
    bool operator!=(const RegData &other) const { return !(*this == other); }

    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    void parseMap(const QVariantMap &map) override;
    void clean() override;

    // The parameters are valid and the fiscal storage's number is known.
    bool isValid() const override;
    // An HTML fragment: a centred heading with the owner and a table of the particulars.
    QString toHtml() const override;

    const QDateTime &regDt() const { return regDt_; }
    void setRegDt(const QDateTime &dt) { regDt_ = dt; }
    quint32 regDocNumber() const { return regDocNumber_; }
    void setRegDocNumber(quint32 number) { regDocNumber_ = number; }
    const QString &fsNumber() const { return fsNumber_; }
    void setFsNumber(const QString &number) { fsNumber_ = number.trimmed(); }
    quint32 fiscalCode() const { return fiscalCode_; }
    void setFiscalCode(quint32 code) { fiscalCode_ = code; }

    // Resets the record first when clean is set, then takes each record in list order.
    void parseTlvList(const QList<Tlv> &list, bool clean);
    // Takes one registration record (tags 1001 to 1290) into the field its tag names; a record
    // of any other tag changes nothing.
    void parseFromTlv(const Tlv &record);

private:
    // The result's keys, the same in both map forms; "regDt" only for a valid date-time.
    void insertResult(QVariantMap &map) const;

    QDateTime regDt_;
    quint32 regDocNumber_ = 0;
    QString fsNumber_;
    quint32 fiscalCode_ = 0;
};

#endif // REGDATA_H
