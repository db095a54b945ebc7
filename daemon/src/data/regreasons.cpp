/*
 * Converts the re-registration reasons between the flag word and two map forms, one with the whole
 * word under a single key and one with a boolean per reason. Both directions of the boolean form
 * use one name table, so an entry there takes effect in reading and writing alike.
 */
#include "data/regreasons.h"

#include "data/namedbits.h"

namespace {

const QString REASON_KEY = QStringLiteral("reason");

const NamedBit NAMED_REASONS[] = {
    {"fsChange", fdf::FsChange},
    {"ofdChange", fdf::OfdChange},
    {"userNameChange", fdf::UserNameChange},
    {"addressChange", fdf::AddressChange},
    {"offlineToOnline", fdf::OfflineToOnline},
    {"onlineToOffline", fdf::OnlineToOffline},
    {"cashboxVersionChange", fdf::CashboxVersionChange},
    {"taxesChange", fdf::TaxesChange},
    {"boxIdChange", fdf::BoxIdChange},
    {"autoToSingle", fdf::AutoToSingle},
    {"singleToAuto", fdf::SingleToAuto},
    {"basicToFosa", fdf::BasicToFosa},
    {"fosaToBasic", fdf::FosaToBasic},
    {"internetToBasic", fdf::InternetToBasic},
    {"basicToInternet", fdf::BasicToInternet},
    {"gamesToBasic", fdf::GamesToBasic},
    {"basicToGames", fdf::BasicToGames},
    {"lotteryToBasic", fdf::LotteryToBasic},
    {"basicToLottery", fdf::BasicToLottery},
    {"ffdChange", fdf::FfdChange},
    {"anotherReasons", fdf::AnotherReasons},
};

QFlags<fdf::Reason> reasonsFromWord(quint32 word)
{
    // fromInt takes the word as it is, so bits that match no enumerator are kept.
    return QFlags<fdf::Reason>::fromInt(word);
}

} // namespace

RegReasons::RegReasons(const QFlags<fdf::Reason> &flags)
    : flags_(flags)
{}

RegReasons::RegReasons(const QVariantMap &map)
{
    parseMap(map);
}

void RegReasons::setFlags(const QFlags<fdf::Reason> &flags)
{
    flags_ = flags;
}

void RegReasons::setReason(fdf::Reason reason, bool on)
{
    // Other bits stay untouched: clearing binary 0100 in 0101 leaves 0001.
    const quint32 word = on ? toInt() | reason : toInt() & ~static_cast<quint32>(reason);
    flags_ = reasonsFromWord(word);
}

void RegReasons::parseMap(const QVariantMap &map)
{
    const auto reason = map.constFind(REASON_KEY);
    if (reason != map.constEnd()) {
        // Unsigned decimal text only: a minus sign, a fraction or letters give no reason.
        bool ok = false;
        // Going through text lets a number and its decimal text read alike: 6 and "6" both give 6.
        // "-1" fails to parse and gives 0, which isRegistration takes for an initial registration.
        const uint word = reason.value().toString().toUInt(&ok, 10);
        flags_ = reasonsFromWord(ok ? word : 0u);
        return;
    }
    flags_ = reasonsFromWord(readNamedBits(map, NAMED_REASONS, toInt()));
}

QVariantMap RegReasons::toMap() const
{
    // Text holds the full 32-bit range, so parseMap reads the same word back.
    return {{REASON_KEY, QString::number(toInt())}};
}

QVariantMap RegReasons::toExternalMap() const
{
    return namedBitsMap(toInt(), NAMED_REASONS);
}
