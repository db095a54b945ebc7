/*
 * Normalises taxpayer numbers, checks them and packs them into a fixed-width field. setValue
 * cleans the text once, and the tests work from that stored value. They build on each other:
 * checkDigits compares the control digits, isValid adds the length test, type classifies by
 * isValid, and toFsBytes picks its layout by type, so a change to the digit rule reaches them all.
 */
#include "utils/inn.h"

#include <algorithm>
#include <array>

namespace {

const QString NO_NUMBER_PREFIX = QStringLiteral("0000000000");
const QByteArray EMPTY_FS_FIELD = QByteArrayLiteral("000000000000");

// Weighted sum of the first weights.size() digits, mod 11, mod 10 (a remainder of 10 gives 0).
template<size_t N>
int checkDigit(const QString &digits, const std::array<int, N> &weights)
{
    // With WEIGHTS_10 the text 1234567894 sums to 279, and 279 % 11 is 4, which matches its last
    // digit.
    int sum = 0;
    for (size_t i = 0; i < N; ++i)
        sum += weights[i] * (digits.at(int(i)).unicode() - '0');
    return sum % 11 % 10;
}

int digitAt(const QString &digits, int pos)
{
    return digits.at(pos).unicode() - '0';
}

constexpr std::array<int, 9> WEIGHTS_10{2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 10> WEIGHTS_11{7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 11> WEIGHTS_12{3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};

} // namespace

Inn::Inn() = default;

Inn::Inn(const QString &text)
{
    setValue(text);
}

void Inn::setValue(const QString &text)
{
    value_ = text.trimmed();
    // A longer text that merely starts with ten zeros is cleared too, so it counts as empty rather
    // than invalid.
    if (value_.startsWith(NO_NUMBER_PREFIX))
        value_.clear();
}

bool Inn::isEmpty() const
{
    return value_.trimmed().isEmpty();
}

bool Inn::isValid(bool emptyAllowed) const
{
    if (emptyAllowed && isEmpty())
        return true;
    if (value_.size() != 10 && value_.size() != 12)
        return false;
    return checkDigits();
}

bool Inn::checkDigits() const
{
    if (value_.isEmpty())
        return false;
    // Digits only: a sign or any other character is not part of a taxpayer number.
    const bool allDigits = std::all_of(value_.cbegin(), value_.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    // isValid lets through 12 digits at most, so the 64-bit conversion cannot overflow.
    if (!allDigits || value_.toLongLong() <= 0)
        return false;
    if (value_.size() == 10)
        return checkDigit(value_, WEIGHTS_10) == digitAt(value_, 9);
    // The second sum covers eleven digits, so it includes the first control digit.
    if (value_.size() == 12)
        return checkDigit(value_, WEIGHTS_11) == digitAt(value_, 10)
               && checkDigit(value_, WEIGHTS_12) == digitAt(value_, 11);
    return false;
}

qint8 Inn::type() const
{
    if (isEmpty())
        return 0;
    if (!isValid(false))
        return -1;
    return value_.size() == 10 ? 2 : 1;
}

std::optional<Inn> Inn::fromString(const QString &text)
{
    Inn inn(text);
    if (inn.isEmpty() || !inn.isValid(false))
        return std::nullopt;
    return inn;
}

QByteArray Inn::toFsBytes() const
{
    switch (type()) {
    case 0:
        return EMPTY_FS_FIELD;
    case 1:
        return value_.toLatin1();
    case 2:
        return value_.toLatin1() + QByteArrayLiteral("  ");
    default:
        return {};
    }
}
