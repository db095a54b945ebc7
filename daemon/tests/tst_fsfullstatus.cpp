/*
 * Qt Test cases that pin down how FsFullStatus stores its parts, which parts its setters refuse,
 * how reset masks clear them, and what it writes as a map, an external map and HTML fragments. The
 * helpers at the top build known parts; fullSample() joins them into one object that the reset,
 * equality, map and HTML tests start from. Each test builds its own objects, so no test relies on
 * another having run. Expected texts are compared literally, so a change in wording, fragment
 * order or number of keys shows up here.
 */
#include <QtTest>

#include <QJsonDocument>

#include "fs/fsfullstatus.h"
#include "tests/testsupport.h"

namespace {

// Gives maps one comparable text: QVariantMap keeps its keys sorted, the compact form adds no
// whitespace, and an invalid QVariant is written as null. That is how defaults() can tell a null
// value from a missing key.
QByteArray json(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
}

// Sets both a phase and a serial, because the plain setStatus() drops a status that has no serial.
// Tests that need a held status start here and vary only the phase and the shift flag.
FsStatus completeStatus(quint8 phase, bool cycleOpen)
{
    FsStatus s;
    s.setPhase(phase);
    s.setSerial(QStringLiteral("1234567890123456"));
    s.setCycleIsOpen(cycleOpen);
    return s;
}

// Passes the test in setLifeTime(), which refuses a lifetime with 0 available registrations. The
// 198 days are a stored number that the HTML prints beside the date, as "01.07.2026 (198 дней)",
// so the expected text does not depend on the day the test runs.
FsLifeTime validLifeTime()
{
    FsLifeTime t;
    t.setExpiredDt(QDate(2026, 7, 1));
    t.setAvailableRegs(11);
    t.setRegsCount(1);
    t.setExpiredDays(198);
    return t;
}

// A storage at work with every part filled; times in UTC so that their texts do not depend on
// the zone.
FsFullStatus fullSample()
{
    FsFullStatus f;
    FsStatus s = completeStatus(3, true);
    // 0x0A has two bits set, and fullHtml() expects two warning rows under the phase row, one per
    // bit.
    s.setWarnings(0x0A);
    s.setLastFd(321);
    // Document times are local and shift times are UTC. The HTML is expected to show 14:07 just as
    // set here, while the external map writes the shift opening with a trailing Z.
    s.setLastDocDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));
    f.setStatus(s);
    f.setLifeTime(validLifeTime());
    // The outer spaces are deliberate: the setter trims them, and the later tests expect
    // "fn-2.0.15".
    f.setVersion(QStringLiteral(" fn-2.0.15 "));
    f.setIsRelease(false);
    // Carries markup so that fullHtml() can check the escaping: the row must read "rel &lt;b&gt;".
    f.setRelease(QStringLiteral("rel <b>"));
    f.setSerial(QStringLiteral("1234567890123456"));
    f.setCurrentFfd(4);
    f.setSupportedFfd(4);
    // labelBufFree stays unset here. Its default is negative, which HTML shows as -1% and both
    // maps treat as no value, and mapRoundTrip() depends on that.
    FsMemResourceInfo m;
    m.setAvailableDocs(250000);
    m.setFreeBufSize(512);
    f.setMemResource(m);
    CycleStatus c;
    c.setOpened(true);
    c.setCycle(12);
    c.setReceipt(4);
    f.setCycle(c);
    FsTransportState t;
    t.setMessagesCount(2);
    t.setFirstDocNumber(300);
    t.setFirstDocDt(QDateTime(QDate(2024, 3, 4), QTime(9, 30), Qt::LocalTime));
    f.setTransport(t);
    FsNotificationsState n;
    f.setNotifications(n);
    f.setCashboxSerial(QStringLiteral("0001"));
    f.setCycleOpenDt(QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC));
    f.setCycleCloseDt(QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC));
    // A new object starts with error 30, so the sample has to set Ok itself; otherwise the HTML
    // would gain an error row and toMap() an "error" key.
    f.setError(CoreApiConst::Ok);
    return f;
}

// The blank row that opens each section after the heading rows. Counting it in the output tells
// how many sections were rendered.
const QString SPACER = QStringLiteral("<tr><td> </td><td align=\"right\"> </td></tr>");

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test, except init()
// and the slots ending in _data, which supply rows to the slot of the same base name. A new test
// must therefore be declared in this section to run at all.
class TestFsFullStatus : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void defaults();
    void defaultHtml();
    void guardedSetters();
    void serialFallback();
    void predicates_data();
    void predicates();
    void cycleIsOver();
    void errors();
    void reset_data();
    void reset();
    void equality();
    void mapRoundTrip();
    void parseMapFfd_data();
    void parseMapFfd();
    void parseMapMissingKeys();
    void externalMap();
    void statusWithoutPhase();
    void fullHtml();
    void htmlSections();
};

// Qt Test calls this before each test function and again before each data row, so a locale changed
// by one test does not carry over to the next.
void TestFsFullStatus::init()
{
    testsupport::useCLocale();
}

// A new object is not neutral: it already reports error 30. The internal map leaves out absent
// parts, while the external map has its full set of 18 keys even with nothing to report, so its
// readers can count on every key being present.
void TestFsFullStatus::defaults()
{
    const FsFullStatus f;
    QVERIFY(f.hasError());
    QCOMPARE(f.error(), 30);
    QVERIFY(!f.isFiscalized());
    QVERIFY(!f.archiveIsClosed());
    QVERIFY(!f.cycleIsOpen());
    QVERIFY(!f.cycleIsOver());
    QVERIFY(f.serial().isEmpty());
    QVERIFY(f.isRelease());
    QVERIFY(!f.hasStatus() && !f.hasLifeTime() && !f.hasMemResource() && !f.hasCycle()
            && !f.hasTransport() && !f.hasNotifications());
    QCOMPARE(json(f.toMap()), QByteArray("{\"currentFfd\":0,\"error\":30,\"supportedFfd\":0}"));

    const QVariantMap ext = f.toExternalMap();
    QCOMPARE(ext.size(), 18);
    QCOMPARE(json(ext),
             QByteArray("{\"availableDocs\":null,\"currentFfd\":null,\"cycle\":null,"
                        "\"cycleCloseDt\":null,\"cycleIsOpen\":false,\"cycleOpenDt\":null,"
                        "\"error\":30,\"freeBufSize\":null,\"isDebug\":null,"
                        "\"labelBufFree\":null,\"lifeTime\":{\"availableRegs\":0,"
                        "\"expiredDays\":null,\"expiredDt\":null,\"regsCount\":0},"
                        "\"notifications\":null,\"receipt\":null,\"release\":null,"
                        "\"status\":{},\"supportedFfd\":null,\"transport\":null,"
                        "\"version\":null}"));
    // Null is an invalid value under a present key.
    QVERIFY(ext.contains("version"));
    QVERIFY(!ext.value("version").isValid());
}

// With no status held, the output is the two opening fragments, four heading rows with empty
// values, the error row and the closing tag. The error row is therefore at index 6, which errors()
// uses.
void TestFsFullStatus::defaultHtml()
{
    const QStringList expected{
        "<p align=\"center\"><b>Состояние ФН</b></p>",
        "<table align=\"center\" width=100%><tbody>",
        "<tr><td>ФН:</td><td align=\"right\"></td></tr>",
        "<tr><td>Версия:</td><td align=\"right\"></td></tr>",
        "<tr><td>Исполнение:</td><td align=\"right\"></td></tr>",
        "<tr><td>Поддерживает ФФД:</td><td align=\"right\"></td></tr>",
        "<tr><td><font color=\"red\">Ошибка получения статуса:</font></td><td "
        "align=\"right\"><font color=\"red\">Пустой статус ФН</font></td></tr>",
        "</tbody></table><hr>",
    };
    QCOMPARE(FsFullStatus().toHtml(), expected);
}

// Covers the two kinds of setter. The plain form checks the part and, if it fails, clears what was
// held instead of keeping the old value; the std::optional form stores the part unchecked.
void TestFsFullStatus::guardedSetters()
{
    FsFullStatus f;
    // An incomplete status (no serial) drops the one held.
    f.setStatus(completeStatus(3, false));
    QVERIFY(f.hasStatus());
    FsStatus noSerial;
    noSerial.setPhase(3);
    f.setStatus(noSerial);
    QVERIFY(!f.hasStatus());
    // The optional form stores what it is given.
    f.setStatus(std::optional<FsStatus>(noSerial));
    QVERIFY(f.hasStatus());
    QCOMPARE(f.status(), noSerial);

    f.setLifeTime(validLifeTime());
    QVERIFY(f.hasLifeTime());
    FsLifeTime noRegs = validLifeTime();
    noRegs.setAvailableRegs(0);
    f.setLifeTime(noRegs);
    QVERIFY(!f.hasLifeTime());
    // The getter of an absent part returns a default-constructed one, so callers have to ask
    // hasLifeTime() to tell the two apart.
    QCOMPARE(f.lifeTime(), FsLifeTime());

    CycleStatus c;
    // Shift number 0 is accepted and -1 is refused, so the limit lies between them. The same -1 is
    // then stored through the optional form.
    c.setCycle(0);
    f.setCycle(c);
    QVERIFY(f.hasCycle());
    c.setCycle(-1);
    f.setCycle(c);
    QVERIFY(!f.hasCycle());
    f.setCycle(std::optional<CycleStatus>(c));
    QVERIFY(f.hasCycle());
    f.clearCycle();
    QVERIFY(!f.hasCycle());

    // These three setters have no such check: default-constructed parts are held and count as
    // present.
    f.setMemResource(FsMemResourceInfo());
    f.setTransport(FsTransportState());
    f.setNotifications(FsNotificationsState());
    QVERIFY(f.hasMemResource() && f.hasTransport() && f.hasNotifications());
    f.clearMemResource();
    f.clearTransport();
    f.clearNotifications();
    QVERIFY(!f.hasMemResource() && !f.hasTransport() && !f.hasNotifications());

    // Version and release are trimmed, including the newline, but both serials keep their spaces.
    // Code that compares serials must not expect them to be normalised.
    f.setVersion(QStringLiteral("  v1 "));
    f.setRelease(QStringLiteral(" r2\n"));
    f.setSerial(QStringLiteral(" s3 "));
    f.setCashboxSerial(QStringLiteral(" c4 "));
    QCOMPARE(f.version(), QStringLiteral("v1"));
    QCOMPARE(f.release(), QStringLiteral("r2"));
    QCOMPARE(f.serial(), QStringLiteral(" s3 "));
    QCOMPARE(f.cashboxSerial(), QStringLiteral(" c4 "));
}

// serial() prefers the number set directly and falls back to the one in the status. toMap() writes
// "serial" only for the direct number, so after mask 0x010 the key is gone although serial() still
// answers.
void TestFsFullStatus::serialFallback()
{
    FsFullStatus f;
    f.setStatus(completeStatus(3, false));
    QCOMPARE(f.serial(), QStringLiteral("1234567890123456"));
    f.setSerial(QStringLiteral("9999"));
    f.setCashboxSerial(QStringLiteral("0001"));
    QCOMPARE(f.serial(), QStringLiteral("9999"));
    f.reset(0x010);
    QVERIFY(f.cashboxSerial().isEmpty());
    QCOMPARE(f.serial(), QStringLiteral("1234567890123456"));
    QVERIFY(!f.toMap().contains("serial"));
}

void TestFsFullStatus::predicates_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("fiscalized");
    QTest::addColumn<bool>("closed");
    // Phase 1 is neither fiscalized nor closed, 3 is fiscalized only, and 7 and 15 are both, so a
    // closed archive still counts as fiscalized.
    QTest::newRow("1") << 1 << false << false;
    QTest::newRow("3") << 3 << true << false;
    QTest::newRow("7") << 7 << true << true;
    QTest::newRow("15") << 15 << true << true;
}

void TestFsFullStatus::predicates()
{
    QFETCH(int, phase);
    QFETCH(bool, fiscalized);
    QFETCH(bool, closed);
    FsFullStatus f;
    f.setStatus(completeStatus(quint8(phase), true));
    QCOMPARE(f.isFiscalized(), fiscalized);
    QCOMPARE(f.archiveIsClosed(), closed);
    QVERIFY(f.cycleIsOpen());
    // The shift flag comes from the status, not from the cycle part.
    CycleStatus c;
    c.setCycle(5);
    c.setOpened(false);
    f.setCycle(c);
    QVERIFY(f.cycleIsOpen());
}

// A shift is over when the status says it is open, an opening time is known and more than 86100
// seconds (23 h 55 min) have passed. Exactly 86100 is still within the limit and 86101 is past it.
void TestFsFullStatus::cycleIsOver()
{
    FsFullStatus f;
    f.setStatus(completeStatus(3, true));
    QVERIFY(!f.cycleIsOver()); // no opening time

    QDateTime now = QDateTime::currentDateTime();
    f.setCycleOpenDt(now.addSecs(-86100));
    QVERIFY(!f.cycleIsOver());
    // The age is measured against the running clock, so the time is read again just before use to
    // keep the one-second margin meaningful.
    now = QDateTime::currentDateTime();
    f.setCycleOpenDt(now.addSecs(-86101));
    QVERIFY(f.cycleIsOver());

    f.setStatus(completeStatus(3, false));
    // About 55 hours have passed, far over the limit, yet the answer is no because the status says
    // the shift is closed.
    f.setCycleOpenDt(QDateTime::currentDateTime().addSecs(-200000));
    QVERIFY(!f.cycleIsOver());
}

void TestFsFullStatus::errors()
{
    FsFullStatus f;
    // Storage reply codes go through a conversion in this overload: 0x128 (296) becomes 80, while
    // 0x1FD (509) comes out with its own value.
    f.setError(fs::RepCode(0x128));
    QCOMPARE(f.error(), 80);
    QCOMPARE(f.toHtml().at(6),
             QStringLiteral("<tr><td><font color=\"red\">Ошибка получения статуса:</font></td><td "
                            "align=\"right\"><font color=\"red\">Не достаточно наличных в "
                            "кассе!</font></td></tr>"));
    f.setError(fs::RepCode(0x1FD));
    QCOMPARE(f.error(), 509);
    // An API code is stored as it is, beyond 16 bits too.
    f.setError(CoreApiConst::ErrCashboxNotReady);
    QCOMPARE(f.error(), int(CoreApiConst::ErrCashboxNotReady));
    f.setError(CoreApiConst::Ok);
    QVERIFY(!f.hasError());
    // One fragment fewer than the eight of defaultHtml(), because Ok removes the error row.
    QCOMPARE(f.toHtml().size(), 7);
    QVERIFY(!f.toMap().contains("error"));
}

// Each row pairs one mask bit with the toMap() keys it must remove. Bits 0x020 and 0x100 are
// tested in equality() instead: they put back a default that toMap() still writes, such as
// currentFfd 0 or error 30, so no key disappears.
void TestFsFullStatus::reset_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("goneKeys");
    QTest::newRow("status") << 0x001 << QStringList{"status"};
    QTest::newRow("lifeTime") << 0x002 << QStringList{"lifeTime"};
    QTest::newRow("version") << 0x004 << QStringList{"version", "isDebug"};
    QTest::newRow("release") << 0x008 << QStringList{"release"};
    QTest::newRow("serials") << 0x010 << QStringList{"serial", "cashboxSerial"};
    QTest::newRow("memResource") << 0x040 << QStringList{"memResource"};
    QTest::newRow("cycle") << 0x080 << QStringList{"cycle"};
    QTest::newRow("transport") << 0x200 << QStringList{"transport"};
    QTest::newRow("dts") << 0x400 << QStringList{"cycleOpenDt", "cycleCloseDt"};
    QTest::newRow("notifications") << 0x800 << QStringList{"notifications"};
}

void TestFsFullStatus::reset()
{
    QFETCH(int, mask);
    QFETCH(QStringList, goneKeys);
    FsFullStatus f = fullSample();
    const QVariantMap before = f.toMap();
    // Confirms first that the sample has the keys; without this, a key that was never written
    // would pass as cleared.
    for (const QString &key : goneKeys)
        QVERIFY2(before.contains(key), qPrintable(key));
    f.reset(mask);
    QVariantMap expected = before;
    for (const QString &key : goneKeys)
        expected.remove(key);
    // Compares the whole map, so a mask that also clears a neighbouring part fails as well.
    QCOMPARE(f.toMap(), expected);
    // Clearing the version also returns the release flag to its default of true; the sample had
    // set it to false.
    if (mask == 0x004)
        QVERIFY(f.isRelease());
}

void TestFsFullStatus::equality()
{
    const FsFullStatus a = fullSample();
    FsFullStatus b = a;
    QCOMPARE(a, b);
    // 0x020 resets the FFD codes, and the comparison must notice that.
    b.reset(0x020);
    QVERIFY(a != b);
    QCOMPARE(b.currentFfd(), quint8(0));
    b = a;
    b.setError(CoreApiConst::ErrEmptyFsStatus);
    QVERIFY(a != b);
    b.reset(0x100);
    QCOMPARE(b.error(), 30);
    // A part absent on one side only.
    b = a;
    b.clearNotifications();
    QVERIFY(a != b);

    FsFullStatus all = fullSample();
    // 4095 is 0xFFF, all twelve mask bits from 0x001 to 0x800, so the result must equal a new
    // object.
    all.reset(4095);
    QCOMPARE(all, FsFullStatus());
}

// The internal map is nearly lossless. The expected object is the original adjusted for the two
// differences named below, so any further loss fails the comparison.
void TestFsFullStatus::mapRoundTrip()
{
    const FsFullStatus original = fullSample();
    const FsFullStatus back(original.toMap());
    // The serial member is not read back; serial() answers the status's number.
    FsFullStatus expected = original;
    expected.setSerial(QString());
    // A negative labelBufFree is written as null and reads back as 0.
    FsMemResourceInfo m = original.memResource();
    m.setLabelBufFree(0);
    expected.setMemResource(m);
    QCOMPARE(back, expected);
    QCOMPARE(back.serial(), QStringLiteral("1234567890123456"));
    // After one pass through the map the losses have settled: a second pass yields the same map.
    QCOMPARE(back.toMap(), FsFullStatus(back.toMap()).toMap());
    QVERIFY(!back.isRelease());
    QCOMPARE(back.cycle().receipt(), 4);
}

// Only 1, 3 and 4 are accepted from a map; other codes are stored as 0 and appear as null outside.
// The code is cut to 8 bits before that check, so 260 becomes 260 - 256 = 4 and is accepted as
// "1.2".
void TestFsFullStatus::parseMapFfd_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QVariant>("text");
    QTest::newRow("0") << 0 << 0 << QVariant();
    QTest::newRow("1") << 1 << 1 << QVariant("1.05");
    QTest::newRow("2") << 2 << 0 << QVariant();
    QTest::newRow("3") << 3 << 3 << QVariant("1.1");
    QTest::newRow("4") << 4 << 4 << QVariant("1.2");
    QTest::newRow("260") << 260 << 4 << QVariant("1.2");
    QTest::newRow("5") << 5 << 0 << QVariant();
}

void TestFsFullStatus::parseMapFfd()
{
    QFETCH(int, code);
    QFETCH(int, stored);
    QFETCH(QVariant, text);
    const FsFullStatus f(QVariantMap{{"currentFfd", code}, {"supportedFfd", code}});
    QCOMPARE(int(f.currentFfd()), stored);
    QCOMPARE(int(f.supportedFfd()), stored);
    QCOMPARE(f.toExternalMap().value("currentFfd"), text);
    QCOMPARE(f.toExternalMap().value("supportedFfd"), text);

    // A code set directly that has no text reads as an empty text.
    FsFullStatus direct;
    // The setter does not filter as the map reader does: 2 is kept, and its text is an empty
    // string rather than null.
    direct.setCurrentFfd(2);
    QCOMPARE(direct.toExternalMap().value("currentFfd"), QVariant(QString()));
}

void TestFsFullStatus::parseMapMissingKeys()
{
    FsFullStatus f = fullSample();
    // parseMap() replaces the whole state instead of merging: parts whose keys are missing are
    // dropped. A missing "error" key means Ok, not the initial 30, which matches toMap() leaving
    // the key out for Ok.
    f.parseMap(QVariantMap());
    FsFullStatus expected;
    expected.setError(CoreApiConst::Ok);
    QCOMPARE(f, expected);
    QVERIFY(f.isRelease());

    // isDebug is read without a version; the version key alone leaves isRelease true.
    QVERIFY(!FsFullStatus(QVariantMap{{"isDebug", 1}}).isRelease());
    QVERIFY(FsFullStatus(QVariantMap{{"version", "x"}}).isRelease());
    // Parts come from the map without the setters' tests.
    const FsFullStatus parts(QVariantMap{{"lifeTime", QVariantMap()}, {"cycle", QVariantMap()}});
    QVERIFY(parts.hasLifeTime());
    QVERIFY(parts.hasCycle());
    // An empty cycle map gives shift number -1, which the plain setCycle() would have refused.
    QCOMPARE(parts.cycle().cycle(), -1);
}

// The external map is flat where the internal one nests: shift number, receipt and free document
// count are top-level keys. It reports the release flag inverted as isDebug, FFD codes as text,
// and no serials at all.
void TestFsFullStatus::externalMap()
{
    const QVariantMap ext = fullSample().toExternalMap();
    QCOMPARE(ext.size(), 18);
    QCOMPARE(ext.value("isDebug"), QVariant(true));
    QCOMPARE(ext.value("version"), QVariant("fn-2.0.15"));
    QCOMPARE(ext.value("currentFfd"), QVariant("1.2"));
    QCOMPARE(ext.value("availableDocs"), QVariant(250000u));
    QVERIFY(ext.contains("labelBufFree") && !ext.value("labelBufFree").isValid());
    QCOMPARE(ext.value("cycle"), QVariant(12));
    QCOMPARE(ext.value("receipt"), QVariant(4));
    QCOMPARE(ext.value("cycleIsOpen"), QVariant(true));
    // Ok is written as null under a present key, unlike toMap(), which omits it.
    QVERIFY(!ext.value("error").isValid());
    QCOMPARE(ext.value("cycleOpenDt"), QVariant("2024-03-05T08:00:00Z"));
    QVERIFY(!ext.contains("serial"));
    QVERIFY(!ext.contains("cashboxSerial"));
    QCOMPARE(ext.value("transport").toMap().value("messagesCount"), QVariant(2));

    // Shift number 0 is mapped but not rendered.
    FsFullStatus zero;
    zero.setStatus(completeStatus(3, false));
    CycleStatus c;
    c.setCycle(0);
    c.setReceipt(0);
    zero.setCycle(c);
    QCOMPARE(zero.toExternalMap().value("cycle"), QVariant(0));
    QVERIFY(!zero.toHtml().join("\n").contains("Смена:"));
}

// The external map always has its keys, so reading it back creates parts even from null or empty
// values. The code must then rely on the phase, not on the presence of parts, to decide what to
// show.
void TestFsFullStatus::statusWithoutPhase()
{
    // A register without a storage status, rebuilt from its external map.
    const FsFullStatus f(FsFullStatus().toExternalMap());
    QVERIFY(f.hasStatus());
    // 127 contains all the bits of 3, 7 and 15, so a plain bit test would call it fiscalized and
    // closed. Both predicates must still answer no.
    QCOMPARE(int(f.status().phase()), 127);
    QVERIFY(!f.isFiscalized());
    QVERIFY(!f.archiveIsClosed());
    QVERIFY(!f.cycleIsOpen());
    QCOMPARE(f.error(), 30);
    const QStringList html = f.toHtml();
    QVERIFY(html.contains("<tr><td>Фаза:</td><td align=\"right\">127</td></tr>"));
    // lifeTime, cycle, transport and notifications are present, yet no section follows.
    QVERIFY(f.hasLifeTime() && f.hasCycle() && f.hasTransport() && f.hasNotifications());
    // The single spacer belongs to the status section.
    QCOMPARE(html.count(SPACER), 1);
    QVERIFY(!html.join("\n").contains("ФН действ. до"));

    // A complete phase-3 status with a valid lifetime shows the section.
    FsFullStatus working;
    working.setStatus(completeStatus(3, false));
    working.setLifeTime(validLifeTime());
    QVERIFY(working.toHtml().contains(
        "<tr><td>ФН действ. до</td><td align=\"right\">01.07.2026 (198 дней)</td></tr>"));
}

// Fixes the complete output and the order of sections: status, lifetime, memory, shift, transport,
// notifications. The shift is open, so only its opening time appears although a closing time is
// set too, and with error Ok there is no error row.
void TestFsFullStatus::fullHtml()
{
    const QStringList expected{
        "<p align=\"center\"><b>Состояние ФН</b></p>",
        "<table align=\"center\" width=100%><tbody>",
        "<tr><td>ФН:</td><td align=\"right\">1234567890123456</td></tr>",
        "<tr><td>Версия:</td><td align=\"right\">fn-2.0.15 (МГМ)</td></tr>",
        "<tr><td>Исполнение:</td><td align=\"right\">rel &lt;b&gt;</td></tr>",
        "<tr><td>Поддерживает ФФД:</td><td align=\"right\">1.2</td></tr>",
        SPACER,
        "<tr><td>Фаза:</td><td align=\"right\">3</td></tr>",
        "<tr><td></td><td align=\"right\">РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ</td></tr>",
        "<tr><td></td><td align=\"right\">ОФД НЕ ОТВЕЧАЕТ</td></tr>",
        "<tr><td>Посл. док:</td><td align=\"right\">321 от 05.03.24 14:07</td></tr>",
        SPACER,
        "<tr><td>ФН действ. до</td><td align=\"right\">01.07.2026 (198 дней)</td></tr>",
        "<tr><td>Регистраций:</td><td align=\"right\">1</td></tr>",
        "<tr><td>Доступно:</td><td align=\"right\">11</td></tr>",
        SPACER,
        "<tr><td>Доступно документов:</td><td align=\"right\">250000</td></tr>",
        "<tr><td>Ресурс 30-дн. хранения:</td><td align=\"right\">512 Кб</td></tr>",
        "<tr><td>Ресурс уведомлений:</td><td align=\"right\">-1%</td></tr>",
        SPACER,
        "<tr><td>Смена:</td><td align=\"right\">12</td></tr>",
        QStringLiteral("<tr><td>Открыта:</td><td align=\"right\">%1</td></tr>")
            .arg(QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC).toString("dd.MM.yyyy hh:mm")),
        SPACER,
        "<tr><td>Не отправлено документов:</td><td align=\"right\">2</td></tr>",
        "<tr><td>С ФД:</td><td align=\"right\">300</td></tr>",
        "<tr><td>От:</td><td align=\"right\">04.03.2024 09:30</td></tr>",
        SPACER,
        "<tr><td>Не отправлено уведомлений:</td><td align=\"right\">0</td></tr>",
        "</tbody></table><hr>",
    };
    QCOMPARE(fullSample().toHtml(), expected);
}

void TestFsFullStatus::htmlSections()
{
    // Phase 1: the first six fragments, the status section, the error row and the end.
    FsFullStatus f = fullSample();
    FsStatus s = completeStatus(1, false);
    f.setStatus(s);
    f.setError(fs::RepCode(0x502));
    QStringList html = f.toHtml();
    // Six opening fragments, spacer and phase row, error row, closing tag: 10 in all. The
    // lifetime, shift and other parts of the sample are still held, but phase 1 hides their
    // sections.
    QCOMPARE(html.size(), 6 + 2 + 1 + 1);
    QCOMPARE(html.at(7), QStringLiteral("<tr><td>Фаза:</td><td align=\"right\">1</td></tr>"));

    // A closed shift shows its closing time; a transport without messages has one row.
    f = fullSample();
    f.setStatus(completeStatus(3, false));
    FsTransportState t;
    f.setTransport(t);
    // Without notifications the transport section comes last, so its only row sits just before the
    // closing tag, at size - 2, and its spacer at size - 3.
    f.clearNotifications();
    html = f.toHtml();
    QVERIFY(html.contains(
        QStringLiteral("<tr><td>Закрыта:</td><td align=\"right\">%1</td></tr>")
            .arg(
                QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC).toString("dd.MM.yyyy hh:mm"))));
    QCOMPARE(
        html.at(html.size() - 2),
        QStringLiteral("<tr><td>Не отправлено документов:</td><td align=\"right\">0</td></tr>"));
    QCOMPARE(html.at(html.size() - 3), SPACER);

    // Texts from the storage are escaped.
    FsFullStatus escaped;
    FsStatus odd = completeStatus(3, false);
    odd.setSerial(QStringLiteral("<i>&"));
    escaped.setStatus(odd);
    escaped.setVersion(QStringLiteral("a\"b"));
    QCOMPARE(escaped.toHtml().at(2),
             QStringLiteral("<tr><td>ФН:</td><td align=\"right\">&lt;i&gt;&amp;</td></tr>"));
    QCOMPARE(escaped.toHtml().at(3),
             QStringLiteral("<tr><td>Версия:</td><td align=\"right\">a&quot;b</td></tr>"));
}

// Runs the tests under QCoreApplication, which is enough because toHtml() only returns strings.
// The .moc include has to follow the class, since Q_OBJECT is used in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestFsFullStatus)
#include "tst_fsfullstatus.moc"
