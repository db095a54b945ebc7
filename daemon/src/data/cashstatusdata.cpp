/*
 * Keeps the register's cash counters: how many introductions and payouts were made and their sums,
 * for the shift and in total, and the cash in the drawer. Sums are 64-bit integers in hundredths.
 * The counters are replaced as a whole by parseFsData or parseMap, or moved on one operation at a
 * time by addIntroduction and addPayout. These two wrap on overflow without reporting it, so
 * fitsOperation has to be asked before them. The map forms and the HTML table only read the
 * counters.
 */
#include "data/cashstatusdata.h"

#include "utils/fixedmath.h"
#include "utils/formatutils.h"

#include <QtEndian>

#include <utility>

namespace {

const QString KEY_CYCLE_INTRODUCTIONS = QStringLiteral("cycleIntroductions");
const QString KEY_CYCLE_INTRODUCTION_SUMM = QStringLiteral("cycleIntroductionSumm");
const QString KEY_CYCLE_PAYOUTS = QStringLiteral("cyclePayouts");
const QString KEY_CYCLE_PAYOUTS_SUMM = QStringLiteral("cyclePayoutsSumm");
const QString KEY_TOTAL_INTRODUCTIONS = QStringLiteral("totalIntroductions");
const QString KEY_TOTAL_INTRODUCTION_SUMM = QStringLiteral("totalIntroductionSumm");
const QString KEY_TOTAL_PAYOUTS = QStringLiteral("totalPayouts");
const QString KEY_TOTAL_PAYOUTS_SUMM = QStringLiteral("totalPayoutsSumm");
const QString KEY_CASH = QStringLiteral("cash");

// 64-bit two's-complement arithmetic without undefined behaviour on overflow.
qint64 wrappedAdd(qint64 a, qint64 b)
{
    return qint64(quint64(a) + quint64(b));
}

qint64 wrappedSub(qint64 a, qint64 b)
{
    return qint64(quint64(a) - quint64(b));
}

// One more operation of sum, in the shift and in total.
void addOperation(quint16 &cycleCount, quint16 &totalCount, qint64 &cycleSumm, qint64 &totalSumm,
                  qint64 sum)
{
    // The 16-bit counts wrap too: after 65535 comes 0, while the sums go on. fitsOperation does
    // not look at the counts.
    ++cycleCount;
    ++totalCount;
    cycleSumm = wrappedAdd(cycleSumm, sum);
    totalSumm = wrappedAdd(totalSumm, sum);
}

// A little-endian field of the answer, or 0 when the data does not hold all of it.
template<typename T>
T field(const QByteArray &data, int offset)
{
    // Short data is thus no error: with 41 bytes the cash at offset 40 would need 40 + 8 = 48, so
    // it becomes 0 while the fields before it are read.
    if (offset + int(sizeof(T)) > data.size())
        return T(0);
    return qFromLittleEndian<T>(data.constData() + offset);
}

quint16 countOf(const QVariantMap &map, const QString &key)
{
    // Only the low 16 bits are kept, so 65537 becomes 1; a missing key gives 0.
    return quint16(map.value(key).toUInt() & 0xFFFF);
}

qint64 summOf(const QVariantMap &map, const QString &key)
{
    // A sum given at another precision (a map form at multiplier 1 or 1000) is brought to
    // hundredths rather than taken as hundredths.
    const FixNumber n = FormatUtils::parseSumm(key, map, fixedmath::MONEY_DIGITS, nullptr);
    // For example, a map form with value 12 at multiplier 1 becomes 1200.
    return n.rescaled(fixedmath::MONEY_MULTIPLIER).value();
}

QString htmlRow(const QString &label, const QString &value)
{
    // The label goes in unescaped, so callers must pass fixed text. Both arguments are filled in
    // by one arg call, so a percent sign in the label cannot disturb the value.
    return QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
        .arg(label, value.toHtmlEscaped());
}

} // namespace

CashStatusData::CashStatusData() = default;

CashStatusData::CashStatusData(const CashStatusData &other) = default;

// The source is left with a default Record, unlike in the move assignment, where it receives the
// old counters of the target.
CashStatusData::CashStatusData(CashStatusData &&other) noexcept
    : d_(std::exchange(other.d_, Record()))
{}

CashStatusData::~CashStatusData() = default;

CashStatusData &CashStatusData::operator=(const CashStatusData &other) = default;

CashStatusData &CashStatusData::operator=(CashStatusData &&other) noexcept
{
    std::swap(d_, other.d_);
    return *this;
}

bool CashStatusData::fitsOperation(bool introduction, qint64 sum) const
{
    // The addition is done in 128 bits, so it cannot overflow before its result is compared with
    // the 64-bit range.
    const auto fits = [](qint64 counter, qint64 more) {
        return fixedmath::fitsInt64(fixedmath::Int128(counter) + more);
    };
    if (introduction) {
        return fits(d_.cycleIntroductionSumm, sum) && fits(d_.totalIntroductionSumm, sum)
               && fits(d_.cash, sum);
    }
    // A payout raises the payout sums but lowers the cash, hence the minus. Only the number range
    // is checked, not whether the drawer holds enough: 100 - 500 = -400 still fits.
    return fits(d_.cyclePayoutsSumm, sum) && fits(d_.totalPayoutsSumm, sum) && fits(d_.cash, -sum);
}

void CashStatusData::addIntroduction(qint64 sum)
{
    addOperation(d_.cycleIntroductions, d_.totalIntroductions, d_.cycleIntroductionSumm,
                 d_.totalIntroductionSumm, sum);
    d_.cash = wrappedAdd(d_.cash, sum);
}

void CashStatusData::addPayout(qint64 sum)
{
    addOperation(d_.cyclePayouts, d_.totalPayouts, d_.cyclePayoutsSumm, d_.totalPayoutsSumm, sum);
    // The payout sums grow by the amount, the cash shrinks by it: a payout of 2500 from 10000
    // leaves 7500.
    d_.cash = wrappedSub(d_.cash, sum);
}

void CashStatusData::parseFsData(const QByteArray &data)
{
    // A count and a sum four times (shift introductions, shift payouts, total introductions,
    // total payouts), then the cash.
    d_.cycleIntroductions = field<quint16>(data, 0);
    // The fields are packed without padding: a count and its sum take 2 + 8 = 10 bytes, so the
    // pairs start at 0, 10, 20 and 30, and the cash fills bytes 40 to 47. Bytes after that are
    // ignored.
    d_.cycleIntroductionSumm = field<qint64>(data, 2);
    d_.cyclePayouts = field<quint16>(data, 10);
    d_.cyclePayoutsSumm = field<qint64>(data, 12);
    d_.totalIntroductions = field<quint16>(data, 20);
    d_.totalIntroductionSumm = field<qint64>(data, 22);
    d_.totalPayouts = field<quint16>(data, 30);
    d_.totalPayoutsSumm = field<qint64>(data, 32);
    d_.cash = field<qint64>(data, 40);
}

bool CashStatusData::operator==(const CashStatusData &other) const
{
    const Record &a = d_;
    const Record &b = other.d_;
    return a.cycleIntroductions == b.cycleIntroductions
           && a.cycleIntroductionSumm == b.cycleIntroductionSumm && a.cyclePayouts == b.cyclePayouts
           && a.cyclePayoutsSumm == b.cyclePayoutsSumm
           && a.totalIntroductions == b.totalIntroductions
           && a.totalIntroductionSumm == b.totalIntroductionSumm && a.totalPayouts == b.totalPayouts
           && a.totalPayoutsSumm == b.totalPayoutsSumm && a.cash == b.cash;
}

bool CashStatusData::operator!=(const CashStatusData &other) const
{
    return !(*this == other);
}

QStringList CashStatusData::toHtml() const
{
    // One label serves all four sums, so each sum row has to follow the row of its count directly
    // to be understood.
    const QString sumLabel = QStringLiteral("На сумму:");
    return {
        QStringLiteral("<p align=\"center\"><b>Наличность в кассе</b></p>"),
        QStringLiteral("<table align=\"center\" width=100%><tbody>"),
        htmlRow(QStringLiteral("Внесений за смену:"), QString::number(d_.cycleIntroductions)),
        htmlRow(sumLabel, cycleIntroductionSumm().toString()),
        htmlRow(QStringLiteral("Выплат за смену:"), QString::number(d_.cyclePayouts)),
        htmlRow(sumLabel, cyclePayoutsSumm().toString()),
        htmlRow(QStringLiteral("Внесений всего:"), QString::number(d_.totalIntroductions)),
        htmlRow(sumLabel, totalIntroductionSumm().toString()),
        htmlRow(QStringLiteral("Выплат всего:"), QString::number(d_.totalPayouts)),
        htmlRow(sumLabel, totalPayoutsSumm().toString()),
        htmlRow(QStringLiteral("Наличность в кассе:"), cash().toString()),
        QStringLiteral("</tbody></table><hr>"),
    };
}

QVariantMap CashStatusData::map(bool external) const
{
    // The two forms differ only in the sums: decimal text for the external one, the FixNumber map
    // otherwise. The counts are plain integers in both.
    const auto sumValue = [external](qint64 value) {
        return external ? QVariant(summ(value).toString()) : QVariant(summ(value).toMap());
    };
    return {
        {KEY_CYCLE_INTRODUCTIONS, int(d_.cycleIntroductions)},
        {KEY_CYCLE_INTRODUCTION_SUMM, sumValue(d_.cycleIntroductionSumm)},
        {KEY_CYCLE_PAYOUTS, int(d_.cyclePayouts)},
        {KEY_CYCLE_PAYOUTS_SUMM, sumValue(d_.cyclePayoutsSumm)},
        {KEY_TOTAL_INTRODUCTIONS, int(d_.totalIntroductions)},
        {KEY_TOTAL_INTRODUCTION_SUMM, sumValue(d_.totalIntroductionSumm)},
        {KEY_TOTAL_PAYOUTS, int(d_.totalPayouts)},
        {KEY_TOTAL_PAYOUTS_SUMM, sumValue(d_.totalPayoutsSumm)},
        {KEY_CASH, sumValue(d_.cash)},
    };
}

QVariantMap CashStatusData::toMap() const
{
    return map(false);
}

QVariantMap CashStatusData::toExtMap() const
{
    return map(true);
}

void CashStatusData::parseMap(const QVariantMap &map)
{
    d_ = Record();
    d_.cycleIntroductions = countOf(map, KEY_CYCLE_INTRODUCTIONS);
    d_.cycleIntroductionSumm = summOf(map, KEY_CYCLE_INTRODUCTION_SUMM);
    d_.cyclePayouts = countOf(map, KEY_CYCLE_PAYOUTS);
    d_.cyclePayoutsSumm = summOf(map, KEY_CYCLE_PAYOUTS_SUMM);
    d_.totalIntroductions = countOf(map, KEY_TOTAL_INTRODUCTIONS);
    d_.totalIntroductionSumm = summOf(map, KEY_TOTAL_INTRODUCTION_SUMM);
    d_.totalPayouts = countOf(map, KEY_TOTAL_PAYOUTS);
    d_.totalPayoutsSumm = summOf(map, KEY_TOTAL_PAYOUTS_SUMM);
    // The cash is taken from its own key and not worked out from the totals, so it need not equal
    // introductions minus payouts.
    d_.cash = summOf(map, KEY_CASH);
}
