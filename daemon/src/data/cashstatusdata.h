#ifndef CASHSTATUSDATA_H
#define CASHSTATUSDATA_H

#include "utils/fixedmath.h"
#include "utils/fixnumber.h"

#include <QByteArray>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>

// The register's cash drawer as its cash-status command (0x1A2) answers it: counts and sums of
// cash introductions and payouts in the current shift and in total, and the cash held. Sums are
// kept as hundredths and handed out as FixNumber at multiplier 100.
class CashStatusData
{
public:
    // Length of the register's cash-status answer.
    static constexpr int FS_DATA_SIZE = 48;
    // Sums are kopecks, at fixedmath::MONEY_MULTIPLIER.

    CashStatusData();
    CashStatusData(const CashStatusData &other);
    // The source is left with all fields 0.
    CashStatusData(CashStatusData &&other) noexcept;
    ~CashStatusData();
    CashStatusData &operator=(const CashStatusData &other);
    // Swaps the two records.
    CashStatusData &operator=(CashStatusData &&other) noexcept;

    quint16 cycleIntroductions() const { return d_.cycleIntroductions; }
    quint16 cyclePayouts() const { return d_.cyclePayouts; }
    quint16 totalIntroductions() const { return d_.totalIntroductions; }
    quint16 totalPayouts() const { return d_.totalPayouts; }

    FixNumber cycleIntroductionSumm() const { return summ(d_.cycleIntroductionSumm); }
    FixNumber cyclePayoutsSumm() const { return summ(d_.cyclePayoutsSumm); }
    FixNumber totalIntroductionSumm() const { return summ(d_.totalIntroductionSumm); }
    FixNumber totalPayoutsSumm() const { return summ(d_.totalPayoutsSumm); }
    FixNumber cash() const { return summ(d_.cash); }

    void setCycleIntroductions(quint16 count) { d_.cycleIntroductions = count; }
    void setCyclePayouts(quint16 count) { d_.cyclePayouts = count; }
    void setTotalIntroductions(quint16 count) { d_.totalIntroductions = count; }
    void setTotalPayouts(quint16 count) { d_.totalPayouts = count; }

    // Values in hundredths.
    void setCycleIntroductionSumm(qint64 summ) { d_.cycleIntroductionSumm = summ; }
    void setCyclePayoutsSumm(qint64 summ) { d_.cyclePayoutsSumm = summ; }
    void setTotalIntroductionSumm(qint64 summ) { d_.totalIntroductionSumm = summ; }
    void setTotalPayoutsSumm(qint64 summ) { d_.totalPayoutsSumm = summ; }
    void setCash(qint64 cash) { d_.cash = cash; }

    // Whether one more introduction (or payout) of sum (hundredths) leaves every counter it
    // moves, the cash included, within 64 bits.
    bool fitsOperation(bool introduction, qint64 sum) const;
    // One more cash introduction of sum (hundredths), in the shift and in total; the cash grows.
    void addIntroduction(qint64 sum);
    // One more payout of sum; the cash shrinks (it may go below 0).
    void addPayout(qint64 sum);

    // Reads the 48-byte answer (little-endian). A field the data does not fully cover is 0;
    // bytes after the 48th are ignored.
    void parseFsData(const QByteArray &data);

    bool operator==(const CashStatusData &other) const;
    bool operator!=(const CashStatusData &other) const;

    // Twelve lines of HTML, for the caller to join into its page.
    QStringList toHtml() const;

    // Sums as FixNumber map forms.
    QVariantMap toMap() const;
    // Sums as texts with the locale's decimal point.
    QVariantMap toExtMap() const;
    // Reads either form; a missing or bad value gives 0.
    void parseMap(const QVariantMap &map);

private:
    struct Record
    {
        quint16 cycleIntroductions = 0;
        qint64 cycleIntroductionSumm = 0;
        quint16 cyclePayouts = 0;
        qint64 cyclePayoutsSumm = 0;
        quint16 totalIntroductions = 0;
        qint64 totalIntroductionSumm = 0;
        quint16 totalPayouts = 0;
        qint64 totalPayoutsSumm = 0;
        qint64 cash = 0;
    };

    static FixNumber summ(qint64 value) { return fixedmath::money(value); }
    QVariantMap map(bool external) const;

    Record d_;
};

Q_DECLARE_METATYPE(CashStatusData)

#endif // CASHSTATUSDATA_H
