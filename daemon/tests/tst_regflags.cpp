/*
 * Checks how two 32-bit words, the registration conditions and the reasons, move between a number,
 * named booleans and map forms. RegistrationFlags1290 and RegReasons are each driven through
 * parsing, through an internal and an external map, and through single-bit setters and getters.
 * Expected values come from key lists, accessor tables and data rows that have to agree: giving a
 * bit a name changes the key list, the full-word rows and the masks together. The internal form
 * must bring back the whole word, while the external form carries just the named bits.
 */
#include <QtTest>

#include "data/registrationflags1290.h"
#include "data/regreasons.h"

namespace {

// Kept in ascending order, because flagsMapForms compares the list directly with
// QVariantMap::keys(), which returns sorted keys. A new name goes in at its sorted place, not at
// the end.
const QStringList FLAG_KEYS = {
    "excisableProducts", "externalPrinter", "fosaCashbox",    "gamesCashbox", "insurance",
    "internetOnly",      "labledProducts",  "lotteryCashbox", "pawnshop",     "servicesOnly"};

// The same sorted order is needed here for reasonsMapForms. The 21 names match the 21 entries of
// REASON_ACCESSORS and the 21 bits set in 0x803E7FFF, the word expected when all names are true.
const QStringList REASON_KEYS = {"addressChange",  "anotherReasons",  "autoToSingle",
                                 "basicToFosa",    "basicToGames",    "basicToInternet",
                                 "basicToLottery", "boxIdChange",     "cashboxVersionChange",
                                 "ffdChange",      "fosaToBasic",     "fsChange",
                                 "gamesToBasic",   "internetToBasic", "lotteryToBasic",
                                 "ofdChange",      "offlineToOnline", "onlineToOffline",
                                 "singleToAuto",   "taxesChange",     "userNameChange"};

// An empty map also gives true, so the caller has to check the keys first, as reasonsMapForms
// does.
bool allFalse(const QVariantMap &map)
{
    // A range-for over a QVariantMap visits the values, not the keys.
    for (const QVariant &value : map) {
        if (value.toBool())
            return false;
    }
    return true;
}

// Ties one bit to its getter and setter so that flagAccessors can run the same checks on every
// pair. The pointers are to members, so a call needs an object, as in (flags.*a.set)(true).
struct FlagAccessor
{
    // Compared with the whole word, both as it stands and inverted. As a quint32, 0x2 inverts to
    // 0xFFFFFFFD, which is what a full word must become once that condition is cleared.
    quint32 bit;
    bool (RegistrationFlags1290::*get)() const;
    void (RegistrationFlags1290::*set)(bool);
};

// Thirteen conditions, of which the first ten have a key in FLAG_KEYS and add up to 0x3F66. The
// last three, 0x4000, 0x8000 and 0x10000, have accessors but no key and add up to 0x1C000; the map
// tests rely on that split.
const FlagAccessor FLAG_ACCESSORS[] = {
    {0x2, &RegistrationFlags1290::getExternalPrinter, &RegistrationFlags1290::setExternalPrinter},
    {0x4, &RegistrationFlags1290::getFosaCashbox, &RegistrationFlags1290::setFosaCashbox},
    {0x20, &RegistrationFlags1290::getInternetOnly, &RegistrationFlags1290::setInternetOnly},
    {0x40, &RegistrationFlags1290::getExcisableProducts,
     &RegistrationFlags1290::setExcisableProducts},
    {0x100, &RegistrationFlags1290::getLabledProducts, &RegistrationFlags1290::setLabledProducts},
    {0x200, &RegistrationFlags1290::getServicesOnly, &RegistrationFlags1290::setServicesOnly},
    {0x400, &RegistrationFlags1290::getGamesCashbox, &RegistrationFlags1290::setGamesCashbox},
    {0x800, &RegistrationFlags1290::getLotteryCashbox, &RegistrationFlags1290::setLotteryCashbox},
    {0x1000, &RegistrationFlags1290::getPawnshop, &RegistrationFlags1290::setPawnshop},
    {0x2000, &RegistrationFlags1290::getInsurance, &RegistrationFlags1290::setInsurance},
    {0x4000, &RegistrationFlags1290::getAutoCashboxForLabled,
     &RegistrationFlags1290::setAutoCashboxForLabled},
    {0x8000, &RegistrationFlags1290::getRestaurant, &RegistrationFlags1290::setRestaurant},
    {0x10000, &RegistrationFlags1290::getWholesale, &RegistrationFlags1290::setWholesale},
};

struct ReasonAccessor
{
    quint32 bit;
    bool (RegReasons::*get)() const;
    void (RegReasons::*set)(bool);
};

// The bits are not contiguous: the table jumps from 0x4000 to 0x20000 and from 0x200000 to
// 0x80000000. The tests use bits 15 and 16 (0x18000) as bits without a name, so naming either of
// them would change several expected words.
const ReasonAccessor REASON_ACCESSORS[] = {
    {0x1, &RegReasons::getFsChange, &RegReasons::setFsChange},
    {0x2, &RegReasons::getOfdChange, &RegReasons::setOfdChange},
    {0x4, &RegReasons::getUserNameChange, &RegReasons::setUserNameChange},
    {0x8, &RegReasons::getAddressChange, &RegReasons::setAddressChange},
    {0x10, &RegReasons::getOfflineToOnline, &RegReasons::setOfflineToOnline},
    {0x20, &RegReasons::getOnlineToOffline, &RegReasons::setOnlineToOffline},
    {0x40, &RegReasons::getCashboxVersionChange, &RegReasons::setCashboxVersionChange},
    {0x80, &RegReasons::getTaxesChange, &RegReasons::setTaxesChange},
    {0x100, &RegReasons::getBoxIdChange, &RegReasons::setBoxIdChange},
    {0x200, &RegReasons::getAutoToSingle, &RegReasons::setAutoToSingle},
    {0x400, &RegReasons::getSingleToAuto, &RegReasons::setSingleToAuto},
    {0x800, &RegReasons::getBasicToFosa, &RegReasons::setBasicToFosa},
    {0x1000, &RegReasons::getFosaToBasic, &RegReasons::setFosaToBasic},
    {0x2000, &RegReasons::getInternetToBasic, &RegReasons::setInternetToBasic},
    {0x4000, &RegReasons::getBasicToInternet, &RegReasons::setBasicToInternet},
    {0x20000, &RegReasons::getGamesToBasic, &RegReasons::setGamesToBasic},
    {0x40000, &RegReasons::getBasicToGames, &RegReasons::setBasicToGames},
    {0x80000, &RegReasons::getLotteryToBasic, &RegReasons::setLotteryToBasic},
    {0x100000, &RegReasons::getBasicToLottery, &RegReasons::setBasicToLottery},
    {0x200000, &RegReasons::getFFDChange, &RegReasons::setFFDChange},
    {0x80000000, &RegReasons::getAnotherReasons, &RegReasons::setAnotherReasons},
};

// Going through fromInt accepts any 32-bit pattern, including bits that have no accessor here,
// such as 0x18000.
RegReasons reasonsOf(quint32 word)
{
    return RegReasons(QFlags<fdf::Reason>::fromInt(word));
}

} // namespace

// QtTest runs the private slots in the order declared. A slot ending in _data is not a test itself
// but fills the rows for the slot of the same name, so the two must be renamed together.
class TestRegFlags : public QObject
{
    Q_OBJECT
private slots:
    void storageBytes_data();
    void storageBytes();
    void flagsParseMap_data();
    void flagsParseMap();
    void flagsMapForms_data();
    void flagsMapForms();
    void flagAccessors();
    void setFlagMask();

    void reasonsParseMap_data();
    void reasonsParseMap();
    void reasonsParseKeepsUnnamedBits();
    void reasonsMapForms_data();
    void reasonsMapForms();
    void reasonAccessors();
    void reasonPredicates_data();
    void reasonPredicates();
};

void TestRegFlags::storageBytes_data()
{
    QTest::addColumn<uint>("registerByte");
    QTest::addColumn<uint>("extendedByte");
    QTest::addColumn<uint>("word");

    // 0x38 is 0x08, 0x10 and 0x20, which map to 0x200, 0x4 and 0x20 and so give 0x224.
    QTest::newRow("services, forms, internet") << 0x38u << 0x00u << 0x224u;
    // The two high bits of the register byte give 0x18000 and the eight extended bits give 0x7D42,
    // together 0x1FD42.
    QTest::newRow("catering, wholesale, all extended") << 0xC0u << 0xFFu << 0x1FD42u;
    // The three lowest bits of the register byte hold no condition and must leave the word at
    // zero.
    QTest::newRow("mode bits only") << 0x07u << 0x00u << 0x0u;
    QTest::newRow("nothing") << 0x00u << 0x00u << 0x0u;
    // From here each row sets a single bit. Two swapped bits would still pass a row that sets
    // both, but not these.
    QTest::newRow("reg 0x08 services") << 0x08u << 0x00u << 0x200u;
    QTest::newRow("reg 0x10 forms") << 0x10u << 0x00u << 0x4u;
    QTest::newRow("reg 0x20 internet") << 0x20u << 0x00u << 0x20u;
    QTest::newRow("reg 0x40 catering") << 0x40u << 0x00u << 0x8000u;
    QTest::newRow("reg 0x80 wholesale") << 0x80u << 0x00u << 0x10000u;
    QTest::newRow("ext 0x01 excisable") << 0x00u << 0x01u << 0x40u;
    QTest::newRow("ext 0x02 gambling") << 0x00u << 0x02u << 0x400u;
    QTest::newRow("ext 0x04 lottery") << 0x00u << 0x04u << 0x800u;
    QTest::newRow("ext 0x08 printer") << 0x00u << 0x08u << 0x2u;
    QTest::newRow("ext 0x10 marked") << 0x00u << 0x10u << 0x100u;
    QTest::newRow("ext 0x20 pawnshop") << 0x00u << 0x20u << 0x1000u;
    QTest::newRow("ext 0x40 insurance") << 0x00u << 0x40u << 0x2000u;
    QTest::newRow("ext 0x80 vending marked") << 0x00u << 0x80u << 0x4000u;
    // 0x1708 is cut to 0x08, which gives 0x200, and 0xFF00 is cut to 0x00, which gives nothing.
    QTest::newRow("only the low bytes count") << 0x1708u << 0xFF00u << 0x200u;
}

void TestRegFlags::storageBytes()
{
    QFETCH(uint, registerByte);
    QFETCH(uint, extendedByte);
    QFETCH(uint, word);

    // Whatever the word held before is replaced.
    RegistrationFlags1290 flags(0xFFFFFFFFu);
    flags.setFlags(QFlags<fs::RegFlag>::fromInt(registerByte),
                   QFlags<fs::ExtRegFlag>::fromInt(extendedByte));
    QCOMPARE(flags.flags(), quint32(word));
}

void TestRegFlags::flagsParseMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<uint>("word");

    // 16384 is 0x4000. If the names were read as well, pawnshop would add 0x1000 and the row would
    // fail.
    QTest::newRow("extFlags wins over names")
        << QVariantMap{{"extFlags", 16384}, {"pawnshop", true}} << 0x4000u;
    QTest::newRow("extFlags as text") << QVariantMap{{"extFlags", "8192"}} << 0x2000u;
    // The presence of extFlags decides, not its validity: unreadable text gives 0 and insurance is
    // not used as a fallback.
    QTest::newRow("extFlags not a number")
        << QVariantMap{{"extFlags", "abc"}, {"insurance", true}} << 0x0u;
    // The variant holds the int -2147483648, and its bit pattern has to arrive unchanged in the
    // unsigned word.
    QTest::newRow("extFlags negative is bit 31")
        << QVariantMap{{"extFlags", int(0x80000000u)}} << 0x80000000u;
    // 114688 is 0x1C000, the three conditions that have no key, so the number is the way to pass
    // them in a map.
    QTest::newRow("extFlags JSON double") << QVariantMap{{"extFlags", 114688.0}} << 0x1C000u;
    QTest::newRow("empty map") << QVariantMap{} << 0x0u;
    QTest::newRow("insurance only") << QVariantMap{{"insurance", true}} << 0x2000u;
    // QVariant::toBool reads the text "false" as false, so a non-empty string does not by itself
    // set the bit.
    QTest::newRow("named false") << QVariantMap{{"insurance", false}, {"pawnshop", "false"}}
                                 << 0x0u;
    QTest::newRow("key as spelt by the API") << QVariantMap{{"labledProducts", true}} << 0x100u;
    QTest::newRow("other spelling is no key") << QVariantMap{{"labeledProducts", true}} << 0x0u;
    QVariantMap all;
    for (const QString &key : FLAG_KEYS)
        all.insert(key, true);
    QTest::newRow("all ten names") << all << 0x3F66u;
}

void TestRegFlags::flagsParseMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(uint, word);

    // The constructor and parseMap are both run on each row, since callers can use either.
    QCOMPARE(RegistrationFlags1290(map).flags(), quint32(word));
    // parseMap replaces what the object held.
    RegistrationFlags1290 reused(0xFFFFFFFFu);
    reused.parseMap(map);
    QCOMPARE(reused.flags(), quint32(word));
}

void TestRegFlags::flagsMapForms_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QStringList>("trueKeys");

    QTest::newRow("zero") << 0x0u << QStringList();
    QTest::newRow("unnamed conditions only") << 0x1C000u << QStringList();
    // 0xFFFE0099 is the inverse of 0x1FF66, the sum of all thirteen conditions, so no accessor
    // covers any of its bits.
    QTest::newRow("unlisted bits") << 0xFFFE0099u << QStringList();
    QTest::newRow("forms and lottery") << 0x804u << QStringList{"fosaCashbox", "lotteryCashbox"};
    QTest::newRow("every named") << 0x3F66u << FLAG_KEYS;
}

void TestRegFlags::flagsMapForms()
{
    QFETCH(uint, word);
    QFETCH(QStringList, trueKeys);

    const RegistrationFlags1290 flags(word);
    const QVariantMap internal = flags.toMap();
    // The internal form is one key only; a named boolean beside it would be redundant, as the
    // parser ignores names when extFlags is present.
    QCOMPARE(internal.keys(), QStringList{"extFlags"});
    QCOMPARE(internal.value("extFlags").metaType(), QMetaType::fromType<int>());
    // A word with bit 31 set is written as a negative int: 0xFFFE0099 becomes -130919. The next
    // check shows that reading it back restores the same word.
    QCOMPARE(internal.value("extFlags").toInt(), int(word));
    QCOMPARE(RegistrationFlags1290(internal), flags);
    QCOMPARE(flags.toInt(), quint32(word));

    const QVariantMap external = flags.toExternalMap();
    // All ten keys must be present whatever the word is, with false written out rather than left
    // off.
    QCOMPARE(external.keys(), FLAG_KEYS);
    for (auto it = external.cbegin(); it != external.cend(); ++it) {
        QCOMPARE(it.value().metaType(), QMetaType::fromType<bool>());
        QCOMPARE(it.value().toBool(), trueKeys.contains(it.key()));
    }
    // The external form reads back to the named bits of the word.
    QCOMPARE(RegistrationFlags1290(external).flags(), quint32(word) & 0x3F66u);
}

void TestRegFlags::flagAccessors()
{
    // Starting once from an empty and once from a full word shows that a setter touches its own
    // bit and nothing else, in both directions.
    for (const FlagAccessor &a : FLAG_ACCESSORS) {
        RegistrationFlags1290 flags;
        (flags.*a.set)(true);
        QCOMPARE(flags.flags(), a.bit);
        QVERIFY((flags.*a.get)());

        RegistrationFlags1290 full(0xFFFFFFFFu);
        (full.*a.set)(false);
        QCOMPARE(full.flags(), ~a.bit);
        QVERIFY(!(full.*a.get)());
    }
}

void TestRegFlags::setFlagMask()
{
    RegistrationFlags1290 flags;
    // 0x6 joins 0x2 and 0x4, so setFlag has to treat its argument as a mask and change both bits
    // in one call.
    flags.setFlag(static_cast<fdf::RegFlag1290>(0x6), true);
    QCOMPARE(flags.flags(), 0x6u);
    QVERIFY(flags.getExternalPrinter());
    QVERIFY(flags.getFosaCashbox());

    flags.setFlags(0x1006u);
    // 0x1006 without 0x6 leaves 0x1000: clearing a mask must not disturb the bits outside it.
    flags.setFlag(static_cast<fdf::RegFlag1290>(0x6), false);
    QCOMPARE(flags.flags(), 0x1000u);
    QVERIFY(flags != RegistrationFlags1290());
}

void TestRegFlags::reasonsParseMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<uint>("word");

    QTest::newRow("reason text") << QVariantMap{{"reason", "3"}} << 3u;
    QTest::newRow("reason number") << QVariantMap{{"reason", 3}} << 3u;
    QTest::newRow("reason JSON double") << QVariantMap{{"reason", 3.0}} << 3u;
    // As with extFlags, an unreadable reason gives 0 and the names beside it are not consulted.
    QTest::newRow("reason letters beat names")
        << QVariantMap{{"reason", "abc"}, {"fsChange", true}} << 0u;
    // The text has to be a plain unsigned decimal number. A sign, a fraction or a 0x prefix makes
    // the whole value 0 instead of a partly read one.
    QTest::newRow("reason minus sign") << QVariantMap{{"reason", "-1"}, {"ofdChange", true}} << 0u;
    QTest::newRow("reason fraction") << QVariantMap{{"reason", "1.5"}} << 0u;
    QTest::newRow("reason hexadecimal") << QVariantMap{{"reason", "0x10"}} << 0u;
    QTest::newRow("reason full word") << QVariantMap{{"reason", "4294967295"}} << 0xFFFFFFFFu;
    // 4294967296 is one more than 32 bits can hold and gives 0; the row above is the largest
    // accepted value.
    QTest::newRow("reason too large") << QVariantMap{{"reason", "4294967296"}} << 0u;
    // fsChange is 0x1 and ffdChange is 0x200000, together 0x200001.
    QTest::newRow("named") << QVariantMap{{"fsChange", true}, {"ffdChange", true}} << 0x200001u;
    QTest::newRow("named false text") << QVariantMap{{"fsChange", "false"}} << 0u;
    QTest::newRow("bit 31 named") << QVariantMap{{"anotherReasons", true}} << 0x80000000u;
    QTest::newRow("nothing") << QVariantMap{} << 0u;
    QVariantMap all;
    for (const QString &key : REASON_KEYS)
        all.insert(key, true);
    QTest::newRow("all names") << all << 0x803E7FFFu;
}

void TestRegFlags::reasonsParseMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(uint, word);

    QCOMPARE(RegReasons(map).toInt(), quint32(word));
}

void TestRegFlags::reasonsParseKeepsUnnamedBits()
{
    // Starts from a word with two unnamed bits and ofdChange. Unlike the parser of
    // RegistrationFlags1290, reading names here must not wipe the bits that names cannot express.
    RegReasons reasons = reasonsOf(0x18000u | 0x2u);
    reasons.parseMap({{"fsChange", true}});
    // ofdChange is absent and cleared; bits 15 and 16 have no key and stay.
    QCOMPARE(reasons.toInt(), 0x18001u);
}

void TestRegFlags::reasonsMapForms_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("trueKeys");

    QTest::newRow("zero") << 0u << "0" << QStringList();
    QTest::newRow("storage and format")
        << 0x200001u << "2097153" << QStringList{"ffdChange", "fsChange"};
    QTest::newRow("unnamed bits") << 0x18000u << "98304" << QStringList();
    // 2147483648 is above the largest signed 32-bit int, so the text has to be written and read as
    // unsigned.
    QTest::newRow("bit 31") << 0x80000000u << "2147483648" << QStringList{"anotherReasons"};
    QTest::newRow("all bits") << 0xFFFFFFFFu << "4294967295" << REASON_KEYS;
}

void TestRegFlags::reasonsMapForms()
{
    QFETCH(uint, word);
    QFETCH(QString, text);
    QFETCH(QStringList, trueKeys);

    const RegReasons reasons = reasonsOf(word);
    const QVariantMap internal = reasons.toMap();
    QCOMPARE(internal.keys(), QStringList{"reason"});
    // The word is text here, whereas extFlags is an int; a reader of the internal map has to
    // expect both types.
    QCOMPARE(internal.value("reason").metaType(), QMetaType::fromType<QString>());
    QCOMPARE(internal.value("reason").toString(), text);
    QCOMPARE(RegReasons(internal), reasons);

    const QVariantMap external = reasons.toExternalMap();
    // The 21 names are present for every word, also for zero and for words with unnamed bits only.
    QCOMPARE(external.keys(), REASON_KEYS);
    for (auto it = external.cbegin(); it != external.cend(); ++it)
        QCOMPARE(it.value().toBool(), trueKeys.contains(it.key()));
    if (trueKeys.isEmpty())
        QVERIFY(allFalse(external));
}

void TestRegFlags::reasonAccessors()
{
    for (const ReasonAccessor &a : REASON_ACCESSORS) {
        RegReasons reasons;
        (reasons.*a.set)(true);
        QCOMPARE(reasons.toInt(), a.bit);
        QVERIFY((reasons.*a.get)());

        RegReasons full = reasonsOf(0xFFFFFFFFu);
        (full.*a.set)(false);
        QCOMPARE(full.toInt(), ~a.bit);
        QVERIFY(!(full.*a.get)());
    }
    RegReasons reasons;
    // 0x3 covers FsChange and OfdChange, so setReason works on masks too. Clearing FsChange alone
    // then leaves OfdChange.
    reasons.setReason(static_cast<fdf::Reason>(0x3), true);
    QCOMPARE(reasons.toInt(), 3u);
    reasons.setReason(fdf::FsChange, false);
    QCOMPARE(reasons.flags(), QFlags<fdf::Reason>(fdf::OfdChange));
}

void TestRegFlags::reasonPredicates_data()
{
    QTest::addColumn<uint>("word");
    QTest::addColumn<bool>("registration");
    QTest::addColumn<bool>("fsChange");
    QTest::addColumn<bool>("withoutFsChange");

    // The three kinds exclude each other: 0 is a registration, any word with bit 0 is an fs
    // change, and any other non-zero word is the third kind.
    QTest::newRow("0") << 0u << true << false << false;
    QTest::newRow("1") << 1u << false << true << false;
    QTest::newRow("2") << 2u << false << false << true;
    QTest::newRow("3") << 3u << false << true << false;
    // An unnamed bit still makes the word non-zero, so it must not pass as a registration.
    QTest::newRow("unnamed bit only") << 0x8000u << false << false << true;
}

void TestRegFlags::reasonPredicates()
{
    QFETCH(uint, word);
    QFETCH(bool, registration);
    QFETCH(bool, fsChange);
    QFETCH(bool, withoutFsChange);

    const RegReasons reasons = reasonsOf(word);
    QCOMPARE(reasons.isRegistration(), registration);
    QCOMPARE(reasons.isFsChange(), fsChange);
    QCOMPARE(reasons.getFsChange(), fsChange);
    QCOMPARE(reasons.isReRegistrationWithoutFsChange(), withoutFsChange);
    // Equality with a default object has to agree with isRegistration, as both amount to the word
    // being zero.
    QCOMPARE(reasons == RegReasons(), registration);
}

// Runs the tests without creating an application object, so nothing here may depend on an event
// loop.
QTEST_APPLESS_MAIN(TestRegFlags)
#include "tst_regflags.moc"
