/*
 * Implements decimal arithmetic on a scaled 64-bit value and its multiplier, so that sums of money
 * and quantities are added as integers. Doubles enter through setDouble, which hands their
 * shortest decimal text to setDecimalText to scale and round once; fromString goes the same way,
 * while parseText reads the digits directly. Addition and subtraction share combined, which works
 * at the larger multiplier and wraps on overflow; the ordering operators build on compare, which
 * widens to 128 bits instead. Multiplier 0 marks an empty number, so code that divides by a
 * multiplier tests for it first.
 */
#include "utils/fixnumber.h"

#include "utils/fixedmath.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

using fixedmath::divRounded;
using fixedmath::Int128;
using fixedmath::UInt128;

const QString KEY_RM = QStringLiteral("rm");
const QString KEY_VALUE = QStringLiteral("value");

constexpr quint64 INT64_MAGNITUDE_MAX = quint64(std::numeric_limits<qint64>::max());

// Negating as unsigned keeps the lowest qint64 usable: its magnitude, 2^63, has no positive signed
// form, so a plain -v would overflow.
quint64 magnitude(qint64 v)
{
    return v < 0 ? 0 - quint64(v) : quint64(v);
}

// Two's-complement arithmetic of 64 bits, without undefined behaviour on overflow.
qint64 wrapped(quint64 bits)
{
    return qint64(bits);
}

qint64 wrappedAdd(qint64 a, qint64 b)
{
    return wrapped(quint64(a) + quint64(b));
}

qint64 wrappedNeg(qint64 a)
{
    return wrapped(0 - quint64(a));
}

qint64 wrappedMul(qint64 a, quint64 factor)
{
    return wrapped(quint64(a) * factor);
}

qint64 signedWrapped(bool negative, UInt128 mag)
{
    const quint64 low = quint64(mag);
    return wrapped(negative ? 0 - low : low);
}

// The negative side reaches one further than the positive one, hence the + 1: magnitude 2^63 with
// a minus sign is still the lowest qint64, while without the sign the result is held at 2^63 - 1.
qint64 signedSaturated(bool negative, UInt128 mag)
{
    if (!negative && mag > INT64_MAGNITUDE_MAX)
        return std::numeric_limits<qint64>::max();
    if (negative && mag > INT64_MAGNITUDE_MAX + 1)
        return std::numeric_limits<qint64>::min();
    return signedWrapped(negative, mag);
}

UInt128 powerOfTen(int n)
{
    UInt128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The largest power of ten that fits 128 unsigned bits is 10^38.
constexpr int MAX_POWER_128 = 38;

} // namespace

FixNumber::FixNumber() = default;

FixNumber::FixNumber(quint32 multiplier)
    : multiplier_(multiplier)
{}

FixNumber::FixNumber(quint32 multiplier, qint64 value)
    : multiplier_(multiplier),
      value_(value)
{}

FixNumber::FixNumber(quint32 multiplier, double value)
    : multiplier_(multiplier)
{
    // The multiplier has to be in place before this call, since setDouble scales by it. A virtual
    // call made in a constructor runs this class's own version, not a derived override.
    setDouble(value);
}

FixNumber::FixNumber(quint32 multiplier, const QString &text)
    : multiplier_(multiplier)
{
    fromString(text);
}

FixNumber::FixNumber(const QVariantMap &map)
{
    fromMap(map);
}

FixNumber::~FixNumber() = default;

double FixNumber::toDouble() const
{
    if (multiplier_ == 0)
        return double(value_);
    return double(value_) / double(multiplier_);
}

QString FixNumber::toString() const
{
    const QString point = QLocale().decimalPoint();
    return toString(point.isEmpty() ? QLatin1Char('.') : point.at(0), QChar());
}

QString FixNumber::toString(const QChar &point, const QChar &groupSeparator) const
{
    if (multiplier_ <= 1)
        return QString::number(value_);

    // The sign is written from value_, apart from the digits, because the integer part alone can
    // lose it: -5 at multiplier 100 has integer part 0 and fraction 05, which gives -0.05.
    const quint64 a = magnitude(value_);
    QString integer = QString::number(a / multiplier_);
    if (!groupSeparator.isNull()) {
        // Works from the right so that an insertion does not shift the places still to be filled:
        // 1234567 gets separators at 4, then at 1.
        for (int pos = integer.size() - 3; pos > 0; pos -= 3)
            integer.insert(pos, groupSeparator);
    }
    const int n = digits();
    const QString fraction = QString::number(a % multiplier_)
                                 .rightJustified(n, QLatin1Char('0'))
                                 .leftJustified(n, QLatin1Char('0'), true);
    QString text;
    if (value_ < 0)
        text += QLatin1Char('-');
    text += integer;
    text += point;
    text += fraction;
    return text;
}

QString FixNumber::toShortString(const QChar &point) const
{
    QString text = toString(point, QChar());
    const int n = digits();
    if (n > 0 && text.endsWith(QString(point) + QString(n, QLatin1Char('0'))))
        text.chop(n + 1);
    return text;
}

FixNumber FixNumber::rescaled(quint32 newMultiplier) const
{
    if (newMultiplier == multiplier_)
        return FixNumber(multiplier_, value_);
    // An empty number counts as zero, as it does in sums; no multiplier gives an empty number.
    if (newMultiplier == 0 || multiplier_ == 0)
        return FixNumber(newMultiplier, qint64(0));
    // Up to 2^63 times a 32-bit multiplier needs the wide type. 125 at 100 brought to 10 is 1250 /
    // 100 = 12.5, which goes to the even 12; 135 gives 13.5 and so 14.
    const UInt128 scaled = UInt128(magnitude(value_)) * newMultiplier;
    return FixNumber(newMultiplier, signedWrapped(value_ < 0, divRounded(scaled, multiplier_)));
}

void FixNumber::setDouble(double d)
{
    if (std::isnan(d) || multiplier_ == 0) {
        value_ = 0;
        return;
    }
    if (std::isinf(d)) {
        value_ = d > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        return;
    }
    // The shortest text that reads back as d is the decimal number the caller meant: 1.255 is
    // held as 1.25499999..., but its text is "1.255".
    setDecimalText(QString::number(d, 'g', QLocale::FloatingPointShortest));
}

// text: [-]digits[.digits][e[+|-]digits], the shortest form of a double (at most 17 digits).
void FixNumber::setDecimalText(const QString &text)
{
    const QStringList parts = text.toLower().split(QLatin1Char('e'));
    QString mantissa = parts.value(0);
    const int exponent = parts.size() > 1 ? parts.at(1).toInt() : 0;

    const bool negative = mantissa.startsWith(QLatin1Char('-'));
    if (negative)
        mantissa.remove(0, 1);
    const int pointPos = mantissa.indexOf(QLatin1Char('.'));
    const int fractionDigits = pointPos < 0 ? 0 : mantissa.size() - pointPos - 1;
    mantissa.remove(QLatin1Char('.'));

    // The digits are gathered without the point and multiplied before any division, so rounding
    // happens once. For 1.255 at 100, n is 1255, then 125500; scale is -3, and 125500 / 1000 =
    // 125.5 goes to the even 126.
    UInt128 n = 0;
    for (const QChar c : std::as_const(mantissa))
        n = n * 10 + UInt128(c.unicode() - '0');
    n *= multiplier_;

    // The number times the multiplier is n * 10^scale.
    const int scale = exponent - fractionDigits;
    if (scale >= 0) {
        // Stops once n is past the 64-bit limits: the value will be saturated anyway, and going on
        // through an exponent near 308 would overflow 128 bits.
        for (int i = 0; i < scale && n != 0 && n <= INT64_MAGNITUDE_MAX + 1; ++i)
            n *= 10;
    } else if (-scale > MAX_POWER_128) {
        n = 0; // n stays below 10^27, far below half of 10^39
    } else {
        n = divRounded(n, powerOfTen(-scale));
    }
    value_ = signedSaturated(negative, n);
}

void FixNumber::fromString(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\-?[0-9]+)([\\.,\\,]?)([0-9]*)")));
    if (!pattern.match(text).hasMatch())
        return;
    QString decimal = text;
    decimal.replace(QLatin1Char(','), QLatin1Char('.'));
    setDouble(decimal.toDouble());
}

// Text with a second point or more than nine fraction digits is refused with the number untouched.
// When the digits themselves do not convert, the multiplier has already been replaced and the
// value is 0.
bool FixNumber::parseText(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) {
        multiplier_ = 1;
        value_ = 0;
        return true;
    }
    bool ok = false;
    if (!t.contains(QLatin1Char('.'))) {
        multiplier_ = 1;
        value_ = t.toLongLong(&ok);
        return ok;
    }
    const QStringList parts = t.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    const QString integer = parts.at(0).trimmed();
    const QString fraction = parts.at(1).trimmed();
    // 10^9 is the largest power of ten of a 32-bit multiplier.
    if (fraction.size() > 9)
        return false;
    multiplier_ = quint32(powerOfTen(fraction.size()));
    // Joining the two texts keeps the sign of numbers between -1 and 0: "-0.5" becomes "-05", read
    // as -5 at multiplier 10.
    value_ = (integer + fraction).toLongLong(&ok);
    return ok;
}

// Divides by ten until the multiplier is below 20, counting the passes: 1000 goes to 100, then 10,
// and k ends at 3.
int FixNumber::digits() const
{
    if (multiplier_ <= 1)
        return 0;
    int k = 0;
    quint32 m = multiplier_;
    for (;;) {
        ++k;
        if (m < 20)
            break;
        m /= 10;
    }
    return k;
}

// Only the scale moves, so the number itself changes: 125 at 100 is 1.25, and after setDigits(3)
// it is 0.125. To keep the number, use rescaled.
void FixNumber::setDigits(int n)
{
    if (n < 0 || n > 9)
        return;
    multiplier_ = quint32(powerOfTen(n));
}

QVariantMap FixNumber::toMap() const
{
    if (multiplier_ == 0)
        return {};
    return {{KEY_RM, QString::number(multiplier_)}, {KEY_VALUE, QString::number(value_)}};
}

// A map without a readable "rm" gives an empty number, so the empty map that toMap returns for one
// reads back as empty.
void FixNumber::fromMap(const QVariantMap &map)
{
    // A failed conversion gives 0.
    multiplier_ = map.value(KEY_RM).toString().toUInt();
    value_ = map.value(KEY_VALUE).toString().toLongLong();
}

bool FixNumber::operator==(const FixNumber &other) const
{
    if (multiplier_ == other.multiplier_ && value_ == other.value_)
        return true;
    return qFuzzyCompare(toDouble(), other.toDouble());
}

bool FixNumber::operator!=(const FixNumber &other) const
{
    return !(*this == other);
}

// Scaling up in 128 bits cannot overflow, so the order is exact: 150 at 100 against 1500 at 1000
// compares 1500 with 1500. The quotients are exact for powers of ten.
int FixNumber::compare(const FixNumber &other) const
{
    Int128 a = value_;
    Int128 b = other.value_;
    if (multiplier_ != other.multiplier_) {
        if (multiplier_ == 0)
            return -1;
        if (other.multiplier_ == 0)
            return 1;
        const quint32 larger = qMax(multiplier_, other.multiplier_);
        a *= larger / multiplier_;
        b *= larger / other.multiplier_;
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool FixNumber::operator>(const FixNumber &other) const
{
    return compare(other) > 0;
}

bool FixNumber::operator<(const FixNumber &other) const
{
    return compare(other) < 0;
}

bool FixNumber::operator>=(const FixNumber &other) const
{
    // Equality is asked separately because it is wider than compare: an empty number with value 0
    // is below 0.00 by compare, yet equals it as a double, so >= holds.
    return *this == other || *this > other;
}

bool FixNumber::operator<=(const FixNumber &other) const
{
    return *this == other || *this < other;
}

// 1.50 at 100 plus 0.125 at 1000 becomes 1500 + 125 = 1625 at 1000. With equal multipliers the
// values are added as they stand.
FixNumber FixNumber::combined(const FixNumber &other, bool subtract) const
{
    quint32 m = multiplier_;
    qint64 a = value_;
    qint64 b = other.value_;
    if (multiplier_ != other.multiplier_) {
        m = qMax(multiplier_, other.multiplier_);
        a = multiplier_ == 0 ? 0 : wrappedMul(a, m / multiplier_);
        b = other.multiplier_ == 0 ? 0 : wrappedMul(b, m / other.multiplier_);
    }
    return FixNumber(m, wrappedAdd(a, subtract ? wrappedNeg(b) : b));
}

FixNumber &FixNumber::combine(const FixNumber &other, bool subtract)
{
    // An empty left operand scales to nothing and so takes the right one over.
    if (other.multiplier_ != 0)
        *this = combined(other, subtract);
    return *this;
}

FixNumber FixNumber::operator+(const FixNumber &other) const
{
    return combined(other, false);
}

FixNumber FixNumber::operator-(const FixNumber &other) const
{
    return combined(other, true);
}

FixNumber &FixNumber::operator+=(const FixNumber &other)
{
    return combine(other, false);
}

FixNumber &FixNumber::operator-=(const FixNumber &other)
{
    return combine(other, true);
}
