#ifndef FIXEDMATH_H
#define FIXEDMATH_H

#include "utils/fixnumber.h"

#include <QtGlobal>

// The scales of money and quantities and the wide-integer arithmetic behind FixNumber's
// rounding, in one place for every record that multiplies or divides sums.
//
// Rounding, wherever digits are dropped, looks at the whole dropped part: above one half goes
// away from zero, below goes toward zero, exactly one half goes to the even neighbour. Negative
// numbers round as their absolute values do.
namespace fixedmath {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Money is held in kopecks, quantities at five decimal digits.
constexpr quint32 MONEY_MULTIPLIER = 100;
constexpr quint32 MONEY_DIGITS = 2;
constexpr quint32 QUANTITY_MULTIPLIER = 100000;
constexpr quint32 QUANTITY_DIGITS = 5;

// A sum of money from its kopecks.
FixNumber money(qint64 kopecks);

// num / den (den above 0) rounded on the whole remainder.
UInt128 divRounded(UInt128 num, UInt128 den);
// As divRounded, a negative numerator rounding as its magnitude.
Int128 roundedQuotient(Int128 num, Int128 den);
bool fitsInt64(Int128 v);

// a plus b at the larger multiplier, an empty operand counting as 0, as FixNumber's + adds
// them but exact: fits (may be null) is false when the sum does not fit 64 bits; the result is
// then 0 at that multiplier. Every sum of a request's own sums is made so before it is sent.
FixNumber checkedSum(const FixNumber &a, const FixNumber &b, bool *fits = nullptr);

// a times b brought to the multiplier: the product is exact, then rounded once as
// FixNumber::rescaled rounds. ok (may be null) is false when the result does not fit 64 bits;
// the result is then 0 at the multiplier.
FixNumber exactProduct(const FixNumber &a, const FixNumber &b, quint32 multiplier,
                       bool *ok = nullptr);

} // namespace fixedmath

#endif // FIXEDMATH_H
