/*
 * Does fixed-point arithmetic on 128-bit intermediates, so that sums and products of 64-bit values
 * can be range-checked before they are narrowed back. Where a result does not fit, a flag is
 * cleared and zero returned; the division helpers round halves to the even neighbour.
 */
#include "utils/fixedmath.h"

#include <limits>

namespace fixedmath {

FixNumber money(qint64 kopecks)
{
    return FixNumber(MONEY_MULTIPLIER, kopecks);
}

UInt128 divRounded(UInt128 num, UInt128 den)
{
    // A tie goes up only from an odd quotient: 5 / 2 stays 2, while 7 / 2 goes from 3 to 4. den
    // must not be zero.
    UInt128 q = num / den;
    const UInt128 twiceRem = (num % den) * 2;
    if (twiceRem > den || (twiceRem == den && (q & 1) != 0))
        ++q;
    return q;
}

Int128 roundedQuotient(Int128 num, Int128 den)
{
    // Rounding the magnitude keeps both signs symmetric: -7 / 2 gives -4. den must be positive.
    const bool negative = num < 0;
    const Int128 quotient = Int128(divRounded(UInt128(negative ? -num : num), UInt128(den)));
    return negative ? -quotient : quotient;
}

bool fitsInt64(Int128 v)
{
    return v >= Int128(std::numeric_limits<qint64>::min())
           && v <= Int128(std::numeric_limits<qint64>::max());
}

FixNumber checkedSum(const FixNumber &a, const FixNumber &b, bool *fits)
{
    const quint32 m = qMax(a.multiplier(), b.multiplier());
    const auto scaled = [m](const FixNumber &n) {
        // Brings both values to the larger multiplier: 150 at 100 plus 250 at 1000 gives 1500 +
        // 250 = 1750. This is exact only if the larger multiplier is a multiple of the smaller.
        return n.multiplier() == 0 ? Int128(0) : Int128(n.value()) * Int128(m / n.multiplier());
    };
    const Int128 sum = scaled(a) + scaled(b);
    const bool ok = fitsInt64(sum);
    if (fits)
        *fits = ok;
    return FixNumber(m, ok ? qint64(sum) : qint64(0));
}

FixNumber exactProduct(const FixNumber &a, const FixNumber &b, quint32 multiplier, bool *ok)
{
    if (ok)
        *ok = true;
    const Int128 product = Int128(a.value()) * Int128(b.value());
    const UInt128 productMultiplier = UInt128(a.multiplier()) * b.multiplier();
    // The ordinary case fits FixNumber itself: rounding to the coarser multiplier cannot grow
    // the value.
    if (productMultiplier >= multiplier && productMultiplier <= std::numeric_limits<quint32>::max()
        && fitsInt64(product)) {
        return FixNumber(quint32(productMultiplier), qint64(product)).rescaled(multiplier);
    }
    // Keeps the divisions below from dividing by zero; ok stays true.
    if (productMultiplier == 0 || multiplier == 0)
        return FixNumber(multiplier, qint64(0));

    // A wide product: the same rounding on 128 bits. Negative numbers round as their magnitudes.
    const bool negative = product < 0;
    UInt128 numerator = negative ? UInt128(0) - UInt128(product) : UInt128(product);
    UInt128 denominator = productMultiplier;
    if (denominator % multiplier == 0) {
        denominator /= multiplier;
    } else if (numerator <= std::numeric_limits<UInt128>::max() / multiplier) {
        numerator *= multiplier;
    } else {
        // Zero marks a numerator too large to scale, reported as a failure below.
        denominator = 0;
    }
    const UInt128 quotient = denominator == 0 ? 0 : divRounded(numerator, denominator);
    if (denominator == 0 || quotient > UInt128(std::numeric_limits<qint64>::max())) {
        if (ok)
            *ok = false;
        return FixNumber(multiplier, qint64(0));
    }
    const qint64 magnitude = qint64(quotient);
    return FixNumber(multiplier, negative ? -magnitude : magnitude);
}

} // namespace fixedmath
