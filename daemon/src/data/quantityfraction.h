#ifndef QUANTITYFRACTION_H
#define QUANTITYFRACTION_H

#include "data/coreapiconst.h"
#include "utils/fixnumber.h"

#include <QString>
#include <QVariantMap>

class Tlv;

// The fractional quantity of a marked product sold in parts, record 1291 (numerator 1293,
// denominator 1294). Only a proper fraction is valid.
class QuantityFraction
{
public:
    static constexpr quint16 TAG = 1291;
    static constexpr quint16 TAG_NOMINATOR = 1293;
    static constexpr quint16 TAG_DENOMINATOR = 1294;

    QuantityFraction();
    explicit QuantityFraction(const QVariantMap &map);
    QuantityFraction(const QuantityFraction &other) = default;
    QuantityFraction(QuantityFraction &&other) noexcept = default;
    QuantityFraction &operator=(const QuantityFraction &other) = default;
    QuantityFraction &operator=(QuantityFraction &&other) noexcept = default;
    ~QuantityFraction() = default;

    bool operator==(const QuantityFraction &other) const;
    bool operator!=(const QuantityFraction &other) const;

    qint64 nominator() const { return nominator_; }
    void setNominator(qint64 nominator) { nominator_ = nominator; }
    qint64 denominator() const { return denominator_; }
    void setDenominator(qint64 denominator) { denominator_ = denominator; }

    // 0 < numerator < denominator.
    bool isValid() const;
    bool isValid(CoreApiConst::ErrorCode &err, QString &msg) const;
    bool isOne() const;

    // "1/4" for a valid fraction, else empty.
    QString toString() const;
    // The fraction as an item quantity (multiplier 100000); 0.00 for an invalid one.
    FixNumber toQuantity() const;

    void parseMap(const QVariantMap &map);
    QVariantMap toMap() const;
    QVariantMap toExternalMap() const { return toMap(); }

    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    qint64 nominator_ = 0;
    qint64 denominator_ = 0;
};

#endif // QUANTITYFRACTION_H
