#ifndef FSOPERATIONCOUNTERS_H
#define FSOPERATIONCOUNTERS_H

#include <QByteArray>

#include "fs/fsshortoperationcounters.h"

// The totals of one operation kind with the VAT sums: VAT at 20% and 10%, the settlement sums
// at 0% and without VAT, VAT at 20/120 and 10/110.
class FsOperationCounters : public FsShortOperationCounters
{
public:
    static constexpr quint16 TAG_VAT20 = 1139;
    static constexpr quint16 TAG_VAT10 = 1140;
    static constexpr quint16 TAG_VAT20_120 = 1141;
    static constexpr quint16 TAG_VAT10_110 = 1142;
    static constexpr quint16 TAG_VAT0 = 1143;
    static constexpr quint16 TAG_VAT_NONE = 1183;

    // Size of the block in the register's counters reply.
    static constexpr int RAW_SIZE = 76;

    FsOperationCounters();
    FsOperationCounters(const FsOperationCounters &other) = default;
    FsOperationCounters &operator=(const FsOperationCounters &other) = default;
    ~FsOperationCounters() override;

    bool operator==(const FsOperationCounters &other) const;
    bool operator!=(const FsOperationCounters &other) const { return !(*this == other); }

    const FixNumber &vat20() const { return vat20_; }
    void setVat20(const FixNumber &vat20) { vat20_ = vat20; }
    const FixNumber &vat10() const { return vat10_; }
    void setVat10(const FixNumber &vat10) { vat10_ = vat10; }
    const FixNumber &vat0() const { return vat0_; }
    void setVat0(const FixNumber &vat0) { vat0_ = vat0; }
    const FixNumber &vatNone() const { return vatNone_; }
    void setVatNone(const FixNumber &vatNone) { vatNone_ = vatNone; }
    const FixNumber &vat20_120() const { return vat20_120_; }
    void setVat20_120(const FixNumber &vat20_120) { vat20_120_ = vat20_120; }
    const FixNumber &vat10_110() const { return vat10_110_; }
    void setVat10_110(const FixNumber &vat10_110) { vat10_110_ = vat10_110; }

    void clear() override;
    QVariantMap toMap() const override;
    QVariantMap toExternalMap() const override;
    QString toHtml() const override;
    void parseMap(const QVariantMap &map) override;
    bool parseTlv(const QMap<quint16, Tlv> &children) override;

    // The 76-byte block of the counters reply, little-endian: count (4), then the total, cash,
    // card, prepay, postpay, barter and the six VAT sums (6 bytes each, kopecks). Any other
    // size is refused and changes nothing.
    bool setRawData(const QByteArray &data);

private:
    FixNumber vat20_;
    FixNumber vat10_;
    FixNumber vat0_;
    FixNumber vatNone_;
    FixNumber vat20_120_;
    FixNumber vat10_110_;
};

#endif // FSOPERATIONCOUNTERS_H
