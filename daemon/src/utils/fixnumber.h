#ifndef FIXNUMBER_H
#define FIXNUMBER_H

#include <QChar>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <type_traits>

// A decimal amount or quantity held exactly: a scaled 64-bit value and the power of ten that
// scales it (the multiplier). The number is value / multiplier. Multiplier 0 marks an empty
// number (no value given). Money is kept at multiplier 100, quantities at 1000 or 100000.
//
// Map form: {"rm": multiplier, "value": scaled value}, both as decimal texts.
//
// Rounding, wherever digits are dropped, looks at the whole dropped part: above one half goes
// away from zero, below goes toward zero, exactly one half goes to the even neighbour. Negative
// numbers round as their absolute values do.
//
// Sums, differences and rescaled values are 64-bit integer arithmetic: a result beyond the
// signed 64-bit range wraps around. A double or a text beyond that range gives the nearest
// limit.
class FixNumber
{
public:
    FixNumber();
    explicit FixNumber(quint32 multiplier);
    FixNumber(quint32 multiplier, qint64 value);
    // Any other integer type is a scaled value too (so that FixNumber(100, 150) is not
    // ambiguous between the scaled value and the double).
    template<typename T,
             std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FixNumber(quint32 multiplier, T value)
        : FixNumber(multiplier, static_cast<qint64>(value))
    {}
    FixNumber(quint32 multiplier, double value);
    FixNumber(quint32 multiplier, const QString &text);
    explicit FixNumber(const QVariantMap &map);
    FixNumber(const FixNumber &other) = default;
    FixNumber(FixNumber &&other) noexcept = default;
    FixNumber &operator=(const FixNumber &other) = default;
    FixNumber &operator=(FixNumber &&other) noexcept = default;
    virtual ~FixNumber();

    // value / multiplier; an empty number gives its value as it is.
    virtual double toDouble() const;
    // Decimal point of the default locale, no digit grouping.
    virtual QString toString() const;
    // groupSeparator QChar() (the null character) means no grouping.
    virtual QString toString(const QChar &point, const QChar &groupSeparator) const;
    // As toString(point, no grouping), without the point and the fraction when it is all zeros.
    virtual QString toShortString(const QChar &point) const;
    virtual FixNumber rescaled(quint32 newMultiplier) const;
    // Sets the value at the current multiplier from the shortest decimal text of d, rounded once.
    virtual void setDouble(double d);
    // Accepts "-?[0-9]+([.,][0-9]*)?" as the whole text; anything else changes nothing.
    virtual void fromString(const QString &text);
    // Takes both multiplier and value from the text: "12" is (1, 12), "1.25" is (100, 125).
    virtual bool parseText(const QString &text);
    virtual int digits() const;
    // multiplier := 10^n, the value is kept as it is. n below 0 or above 9 is ignored.
    virtual void setDigits(int n);

    quint32 multiplier() const { return multiplier_; }
    void setMultiplier(const quint32 &multiplier) { multiplier_ = multiplier; }
    qint64 value() const { return value_; }
    void setValue(const qint64 &value) { value_ = value; }

    QVariantMap toMap() const;
    void fromMap(const QVariantMap &map);

    // Equal parts, or equal as doubles within qFuzzyCompare.
    bool operator==(const FixNumber &other) const;
    bool operator!=(const FixNumber &other) const;
    // An empty number is below any number with a multiplier.
    bool operator>(const FixNumber &other) const;
    bool operator<(const FixNumber &other) const;
    bool operator>=(const FixNumber &other) const;
    bool operator<=(const FixNumber &other) const;

    // The result takes the larger multiplier; an empty operand counts as 0.
    FixNumber operator+(const FixNumber &other) const;
    FixNumber operator-(const FixNumber &other) const;
    // An empty right operand changes nothing; an empty left operand takes the right one
    // (negated for -=).
    FixNumber &operator+=(const FixNumber &other);
    FixNumber &operator-=(const FixNumber &other);

private:
    FixNumber combined(const FixNumber &other, bool subtract) const;
    FixNumber &combine(const FixNumber &other, bool subtract);
    int compare(const FixNumber &other) const;
    void setDecimalText(const QString &text);

    quint32 multiplier_ = 100;
    qint64 value_ = 0;
};

Q_DECLARE_METATYPE(FixNumber)

#endif // FIXNUMBER_H
