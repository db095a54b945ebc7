/*
 * Checks the conversions of FormatUtils with Qt Test: date texts, little-endian byte fields, text
 * checks, CP866 replacement, map merging and the reading of money and quantity amounts. Most tests
 * come in pairs, where a _data slot fills a table and the slot of the same name runs once per row,
 * fetching its columns and comparing value, flag and error together. Failures are pinned as
 * exactly as successes, down to the value and multiplier returned with an error. The warning
 * handler and the default locale are process-wide state that some tests change, so the order of
 * setup, change and check matters.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QThread>

#include "tests/testsupport.h"
#include "utils/formatutils.h"

#include <atomic>
#include <memory>
#include <vector>

using CoreApiConst::ErrorCode;

namespace {

// Expected value for texts without an offset. The instant it stands for depends on the zone of the
// machine, so such rows hold in any zone only because both sides are read as local time.
QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// Expected value for texts that carry an offset; the rows give the time already converted to UTC.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Offset suffix that dtToFullIsoStr has to write. The sign is taken apart first and the division
// works on the absolute value, otherwise both parts could come out negative: -19800 gives a = 330,
// then 330 / 60 = 5 and 330 % 60 = 30, so "-05:30".
QString offsetText(int seconds)
{
    if (seconds == 0)
        return QStringLiteral("Z");
    const int a = qAbs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

// Collects the warnings of the code under test.
QStringList capturedWarnings;
// A Qt message handler is a plain function pointer and can hold no state of its own, which is why
// the list lives at namespace level. While it is installed, messages of other types are dropped.
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration. A slot ending in _data is not a test by itself: it supplies the rows for the slot
// whose name it extends.
class TestFormatUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    // Has to stay the first test: the slots run in this order, and a test placed above it that
    // calls toCp866Text would build the table on the main thread, leaving no first use to race
    // for.
    void toCp866TextFirstUseOnThreads();

    void strToDt_data();
    void strToDt();
    void dtToFullIsoStr_data();
    void dtToFullIsoStr();
    void dtToFullIsoStrLocal();

    void bytesToFixNumber_data();
    void bytesToFixNumber();
    void fixNumberToBytes_data();
    void fixNumberToBytes();
    void integers();

    void checks_data();
    void checks();
    void isCp866_data();
    void isCp866();

    void toCp866Text_data();
    void toCp866Text();
    void removeLeadingGs_data();
    void removeLeadingGs();
    void unitMaps();

    void strToFixNumber_data();
    void strToFixNumber();
    void parseSumm_data();
    void parseSumm();
    void parseSummJsonNumbers();
    void droppedDigitsRefused_data();
    void droppedDigitsRefused();
    void parseSummMissingKeyLogsWithoutSecrets();
    void amountsUnderRussianLocale();
};

void TestFormatUtils::initTestCase()
{
    testsupport::useCLocale();
}

// Runs before each test function and again before each data row, unlike initTestCase, which runs
// once. amountsUnderRussianLocale changes the default locale and does not put it back, so one
// setup at the start would not be enough for a test added after it.
void TestFormatUtils::init()
{
    testsupport::useCLocale();
}

// The look-alike table is built on first use; many threads reaching it at once all get the
// whole table.
void TestFormatUtils::toCp866TextFirstUseOnThreads()
{
    // The text needs several entries of the table at once: guillemets to quotes, no-break spaces
    // to spaces, the minus sign to a hyphen, and the final U+FEFF removed. A thread that saw a
    // partly filled table would get a different result.
    const QString text = QStringLiteral("\u00ABЦена\u00BB\u00A0\u2212\u00A05\uFEFF");
    const QString expected = QStringLiteral("\"Цена\" - 5");
    // Workers only count mismatches, and the main thread does the checking: a QCOMPARE inside the
    // lambda would merely return from the lambda. Both variables are atomic because all the
    // threads reach them by reference.
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 8; ++i) {
        // QThread::create returns a thread that is not yet running and belongs to the caller,
        // hence the unique_ptr and the separate start().
        threads.emplace_back(QThread::create([&] {
            // Start gate: each thread spins here until go is set. Without it the first thread
            // could build the table before the last one was even started.
            while (!go.load())
                QThread::yieldCurrentThread();
            for (int k = 0; k < 200; ++k) {
                if (FormatUtils::toCp866Text(text) != expected)
                    ++wrong;
            }
        }));
        threads.back()->start();
    }
    go = true;
    // The lambdas refer to locals of this function, and wrong is final only when every worker has
    // ended, so all are waited for before the count is read. wait() returns false on timeout,
    // which fails the test.
    for (auto &t : threads)
        QVERIFY(t->wait(30000));
    QCOMPARE(wrong.load(), 0);
}

// Rows built with local() are texts without an offset, rows built with utc() carry one, and a
// default QDateTime marks a text that must be refused.
void TestFormatUtils::strToDt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("iso with ms, local")
        << "2024-03-05T14:07:09.123" << local(2024, 3, 5, 14, 7, 9, 123);
    QTest::newRow("iso with ms, offset")
        << "2024-03-05T14:07:09.123+03:00" << utc(2024, 3, 5, 11, 7, 9, 123);
    QTest::newRow("iso, local") << "2024-03-05T14:07:09" << local(2024, 3, 5, 14, 7, 9);
    QTest::newRow("iso, Z") << "2024-03-05T14:07:09Z" << utc(2024, 3, 5, 14, 7, 9);
    // 23:30 at four hours behind UTC is 03:30 of the next day, so the conversion has to carry into
    // the date as well.
    QTest::newRow("iso, negative offset")
        << "2024-07-01T23:30:00-04:00" << utc(2024, 7, 2, 3, 30, 0);
    QTest::newRow("rfc 2822") << "Tue, 05 Mar 2024 14:07:09 +0300" << utc(2024, 3, 5, 11, 7, 9);
    // The offset is subtracted: 14:07:09 at -0500 is 19:07:09 UTC, while +0300 in the row above
    // gives 11:07:09.
    QTest::newRow("rfc 2822 without weekday")
        << "05 Mar 2024 14:07:09 -0500" << utc(2024, 3, 5, 19, 7, 9);
    QTest::newRow("rfc 2822 without zone") << "05 Mar 2024 14:07:09" << local(2024, 3, 5, 14, 7, 9);
    QTest::newRow("text date") << "Tue Mar 5 14:07:09 2024" << local(2024, 3, 5, 14, 7, 9);
    QTest::newRow("text date, two-digit day")
        << "Fri Mar 15 14:07:09 2024" << local(2024, 3, 15, 14, 7, 9);
    QTest::newRow("text date with offset")
        << "Tue Mar 5 14:07:09 2024 +0300" << utc(2024, 3, 5, 11, 7, 9);
    QTest::newRow("text date with GMT offset")
        << "Tue Mar 5 14:07:09 2024 GMT+0300" << utc(2024, 3, 5, 11, 7, 9);
    // Mixed form: the date has no separators but the time keeps its colons.
    QTest::newRow("compact with T") << "20240305T14:07:09" << local(2024, 3, 5, 14, 7, 9);
    QTest::newRow("dotted with seconds") << "05.03.2024 14:07:09" << local(2024, 3, 5, 14, 7, 9);
    QTest::newRow("dotted without seconds") << "05.03.2024 14:07" << local(2024, 3, 5, 14, 7, 0);
    // A summer date, because in a zone with daylight saving its offset differs from that of the
    // March rows.
    QTest::newRow("summer, dotted") << "15.07.2023 09:00" << local(2023, 7, 15, 9, 0, 0);
    // A date alone is refused, not read as midnight.
    QTest::newRow("no time") << "05.03.2024" << QDateTime();
    // Out-of-range parts are refused as well; they do not roll over into the next month or day.
    QTest::newRow("bad day") << "32.03.2024 14:07" << QDateTime();
    QTest::newRow("bad hour") << "05.03.2024 25:07" << QDateTime();
    QTest::newRow("words") << "yesterday" << QDateTime();
}

// Validity is compared first, since the milliseconds of an invalid QDateTime mean nothing, and
// rows that expect a refusal end there.
void TestFormatUtils::strToDt()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime dt = FormatUtils::strToDt(text);
    QCOMPARE(dt.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    // Compares instants, so a result may keep its own offset: 14:07:09+03:00 equals 11:07:09 UTC
    // here.
    QCOMPARE(dt.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    if (expected.timeSpec() == Qt::LocalTime) {
        // A text without an offset is local time, whatever the zone.
        QCOMPARE(dt.timeSpec(), Qt::LocalTime);
        QCOMPARE(dt.time(), expected.time());
        QCOMPARE(dt.date(), expected.date());
    }
}

// Both invalid inputs must give a null string. In the valid rows the milliseconds are cut off and
// the offset is always written out, as Z when it is zero.
void TestFormatUtils::dtToFullIsoStr_data()
{
    QTest::addColumn<QDateTime>("dt");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QDateTime() << QString();
    // 2024 is a leap year, but 30 February still does not exist, so this QDateTime is invalid
    // although it is not null.
    QTest::newRow("invalid date") << QDateTime(QDate(2024, 2, 30), QTime(1, 0)) << QString();
    QTest::newRow("offset +3, ms dropped")
        << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 456), Qt::OffsetFromUTC, 3 * 3600)
        << "2024-03-05T14:07:09+03:00";
    // With 999 ms, rounding would turn the time into midnight of 1 January 2024; cutting keeps
    // 23:59:59. The half hour also checks that the minutes of a negative offset carry no sign of
    // their own.
    QTest::newRow("offset -5:30") << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999),
                                               Qt::OffsetFromUTC, -(5 * 3600 + 1800))
                                  << "2023-12-31T23:59:59-05:30";
    QTest::newRow("utc") << utc(2024, 3, 5, 14, 7, 9, 1) << "2024-03-05T14:07:09Z";
    // A date with an explicit offset of zero is written with Z too, not with +00:00.
    QTest::newRow("offset 0") << QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::OffsetFromUTC, 0)
                              << "2024-03-05T00:00:00Z";
}

void TestFormatUtils::dtToFullIsoStr()
{
    QFETCH(QDateTime, dt);
    QFETCH(QString, text);
    const QString result = FormatUtils::dtToFullIsoStr(dt);
    QCOMPARE(result, text);
    // QString() and "" compare equal, so the null result needs a check of its own.
    QCOMPARE(result.isNull(), text.isNull());
}

// The expected suffix comes from the date's own offsetFromUtc(), so the test holds in any zone. In
// a zone at +3 the first text is 2024-01-15T10:20:30+03:00.
void TestFormatUtils::dtToFullIsoStrLocal()
{
    // Winter and summer: the offset is the one the local time has on that day.
    for (const QDateTime &dt :
         {local(2024, 1, 15, 10, 20, 30, 789), local(2024, 7, 15, 10, 20, 30, 5)}) {
        const QString text = FormatUtils::dtToFullIsoStr(dt);
        QCOMPARE(
            text,
            QStringLiteral("2024-%1-15T10:20:30").arg(dt.date().month(), 2, 10, QLatin1Char('0'))
                + offsetText(dt.offsetFromUtc()));
        // Read back it is the same instant without the milliseconds.
        QCOMPARE(FormatUtils::strToDt(text).toMSecsSinceEpoch(),
                 dt.toMSecsSinceEpoch() - dt.time().msec());
    }
}

// Bytes come lowest first and are read as an unsigned number: 39 30 00 00 00 00 is 0x39 + 0x30 *
// 256 = 57 + 12288 = 12345. The length must match the width exactly. A refusal gives -1, which no
// correct input can produce.
void TestFormatUtils::bytesToFixNumber_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");

    // The last byte, 0x80, lands at bit 47. The row fails if the sum is kept in 32 bits or if the
    // top bit is taken for a sign.
    QTest::newRow("6: 2^47 + 1") << 6 << QByteArray("010000000080") << true
                                 << (qint64(1) << 47) + 1;
    // All bits set must read as 2^48 - 1 and not as -1, which is kept for failures.
    QTest::newRow("6: all ones") << 6 << QByteArray("ffffffffffff") << true
                                 << (qint64(1) << 48) - 1;
    QTest::newRow("6: byte order") << 6 << QByteArray("393000000000") << true << qint64(12345);
    QTest::newRow("6: zero") << 6 << QByteArray("000000000000") << true << qint64(0);
    QTest::newRow("6: five bytes") << 6 << QByteArray("0100000000") << false << qint64(-1);
    QTest::newRow("6: seven bytes") << 6 << QByteArray("01000000000000") << false << qint64(-1);
    QTest::newRow("6: empty") << 6 << QByteArray() << false << qint64(-1);
    QTest::newRow("5: 2^39 + 1") << 5 << QByteArray("0100000080") << true << (qint64(1) << 39) + 1;
    QTest::newRow("5: all ones") << 5 << QByteArray("ffffffffff") << true << (qint64(1) << 40) - 1;
    // Five different bytes, so any swapped pair shows: 05 is the lowest byte and 01 the highest,
    // giving 0x0102030405.
    QTest::newRow("5: byte order") << 5 << QByteArray("0504030201") << true << qint64(0x0102030405);
    QTest::newRow("5: six bytes") << 5 << QByteArray("010000000000") << false << qint64(-1);
    QTest::newRow("5: four bytes") << 5 << QByteArray("01000000") << false << qint64(-1);
}

void TestFormatUtils::bytesToFixNumber()
{
    QFETCH(int, width);
    QFETCH(QByteArray, hex);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    const QByteArray bytes = QByteArray::fromHex(hex);
    // The bytes hold only the scaled value. The multiplier comes from the caller and must be
    // handed back unchanged, also when the read fails.
    for (unsigned multiplier : {100u, 1000u}) {
        // The flag starts as the opposite of what is expected, so a function that forgets to set
        // it fails in either direction.
        bool read = !ok;
        const FixNumber n = width == 6 ? FormatUtils::bytesToFixNumber(bytes, multiplier, &read)
                                       : FormatUtils::bytesToFixNumber5(bytes, multiplier, &read);
        QCOMPARE(read, ok);
        QCOMPARE(n.multiplier(), quint32(multiplier));
        QCOMPARE(n.value(), value);
    }
    // No flag given.
    const FixNumber n = width == 6 ? FormatUtils::bytesToFixNumber(bytes, 100)
                                   : FormatUtils::bytesToFixNumber5(bytes, 100);
    // The flag is optional; a caller that omits it can still recognise a failure by the value -1.
    QCOMPARE(n.value(), value);
}

// The writable range is unsigned: 0 to 2^48 - 1 in six bytes, 0 to 2^40 - 1 in five. Anything
// outside is refused with an empty array, neither cut nor wrapped.
void TestFormatUtils::fixNumberToBytes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<FixNumber>("number");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("6: 2^48 - 1") << 6 << FixNumber(100, (qint64(1) << 48) - 1) << true
                                 << QByteArray("ffffffffffff");
    QTest::newRow("6: 2^47 + 1") << 6 << FixNumber(100, (qint64(1) << 47) + 1) << true
                                 << QByteArray("010000000080");
    // Only value() goes into the bytes: 5 at scale 1000 is written just as 5 at scale 100 would
    // be. The reader has to know the scale from elsewhere.
    QTest::newRow("6: multiplier not written")
        << 6 << FixNumber(1000, 5) << true << QByteArray("050000000000");
    QTest::newRow("6: zero") << 6 << FixNumber(100, 0) << true << QByteArray("000000000000");
    // One above the largest value. Cutting it to 48 bits would leave six zero bytes, a believable
    // zero amount, so it must be refused.
    QTest::newRow("6: 2^48") << 6 << FixNumber(100, qint64(1) << 48) << false << QByteArray();
    QTest::newRow("6: -1") << 6 << FixNumber(100, -1) << false << QByteArray();
    QTest::newRow("5: 2^40 - 1") << 5 << FixNumber(100, (qint64(1) << 40) - 1) << true
                                 << QByteArray("ffffffffff");
    QTest::newRow("5: 12345") << 5 << FixNumber(100, 12345) << true << QByteArray("3930000000");
    QTest::newRow("5: 2^40") << 5 << FixNumber(100, qint64(1) << 40) << false << QByteArray();
    QTest::newRow("5: -1") << 5 << FixNumber(100, -1) << false << QByteArray();
    // The lowest qint64 has no positive counterpart, so a range check that first negates the value
    // would overflow here.
    QTest::newRow("5: min") << 5 << FixNumber(100, std::numeric_limits<qint64>::min()) << false
                            << QByteArray();
}

void TestFormatUtils::fixNumberToBytes()
{
    QFETCH(int, width);
    QFETCH(FixNumber, number);
    QFETCH(bool, ok);
    QFETCH(QByteArray, hex);
    bool written = !ok;
    // Mind the names: the plain fixNumberToBytes writes five bytes and the suffix 6 marks the wide
    // form, while on the reading side the plain bytesToFixNumber takes six and the suffix 5 marks
    // the narrow one. Pairing the two plain functions would not round-trip.
    const QByteArray bytes = width == 6 ? FormatUtils::fixNumberToBytes6(number, &written)
                                        : FormatUtils::fixNumberToBytes(number, &written);
    QCOMPARE(written, ok);
    QCOMPARE(bytes.toHex(), hex);
    // Emptiness alone tells failure from success, because a written zero still has all its bytes.
    QCOMPARE(bytes.isEmpty(), !ok);
}

// The same lowest-byte-first order for plain integers, with no multiplier involved.
void TestFormatUtils::integers()
{
    QCOMPARE(FormatUtils::uInt32ToBytes(0x12345678).toHex(), QByteArray("78563412"));
    QCOMPARE(FormatUtils::uInt16ToBytes(0xABCD).toHex(), QByteArray("cdab"));

    bool ok = false;
    // The last byte, 0xFE, becomes the highest, so the result is above the signed 32-bit range and
    // has to stay unsigned.
    QCOMPARE(FormatUtils::bytesToUInt32(QByteArray::fromHex("fffffffe"), &ok), quint32(0xFEFFFFFF));
    QVERIFY(ok);
    QCOMPARE(FormatUtils::bytesToUInt16(QByteArray::fromHex("3412"), &ok), quint16(0x1234));
    QVERIFY(ok);

    // Wrong lengths give 0, which is also a valid value, so only the flag tells them apart. It is
    // set to true before each call to prove that the function clears it.
    for (const char *hex : {"", "010203", "0102030405"}) {
        ok = true;
        QCOMPARE(FormatUtils::bytesToUInt32(QByteArray::fromHex(hex), &ok), quint32(0));
        QVERIFY(!ok);
    }
    for (const char *hex : {"", "01", "010203"}) {
        ok = true;
        QCOMPARE(FormatUtils::bytesToUInt16(QByteArray::fromHex(hex), &ok), quint16(0));
        QVERIFY(!ok);
    }
    QCOMPARE(FormatUtils::bytesToUInt16(QByteArray::fromHex("0100")), quint16(1));
}

// The first column picks the function under test. exactLength is used only by the string rows; the
// e-mail and phone checks have no such parameter. The messages start with a space and are compared
// as whole texts.
void TestFormatUtils::checks_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<bool>("exactLength");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<QString>("error"); // null: success

    // Left null on purpose: checks() takes a null error for success, so an expected message must
    // never be null.
    const QString ok;
    // Eight characters with a limit of ten: without exactLength a shorter text is fine, and both
    // Cyrillic and the № sign are allowed.
    QTest::newRow("string: fits") << "string"
                                  << "Касса №1" << 10 << false << false << ok;
    QTest::newRow("string: exact") << "string"
                                   << "abc" << 3 << true << false << ok;
    // With exactLength the limit is also a minimum: three characters where four are wanted are
    // refused with a message of their own.
    QTest::newRow("string: exact, too short")
        << "string"
        << "abc" << 4 << true << false << " должно содержать в точности 4 c\u0438мволов";
    QTest::newRow("string: too long")
        << "string"
        << "abcdef" << 5 << false << false << " не может содержать больше 5 символов";
    // A text that is too long gets the same message with or without exactLength; the wording about
    // an exact length is only for texts that are too short.
    QTest::newRow("string: too long, exact")
        << "string"
        << "abcdef" << 5 << true << false << " не может содержать больше 5 символов";
    // Empty text passes although exactLength asks for five characters, so allowEmpty takes
    // precedence over the length rule.
    QTest::newRow("string: empty allowed") << "string"
                                           << "" << 5 << true << true << ok;
    QTest::newRow("string: empty") << "string"
                                   << "" << 5 << false << false << " не может быть пустым";
    // Ω has no place in CP866. One such character is enough to refuse the whole text.
    QTest::newRow("string: greek")
        << "string"
        << "Ωmega" << 10 << false << false << " содержит недопустимые символы.";
    QTest::newRow("string: emoji")
        << "string"
        << "ok \U0001F600" << 10 << false << false << " содержит недопустимые символы.";

    QTest::newRow("email: plain") << "email"
                                  << "a.b@example.ru" << 64 << false << false << ok;
    // The point may stand anywhere, even before the @: a.b@localhost passes, while ab@localhost in
    // the next row does not.
    QTest::newRow("email: point before at") << "email"
                                            << "a.b@localhost" << 64 << false << false << ok;
    QTest::newRow("email: no point")
        << "email"
        << "ab@localhost" << 64 << false << false << " имеет некорректный формат";
    QTest::newRow("email: no at") << "email"
                                  << "ab.example.ru" << 64 << false << false
                                  << " имеет некорректный формат";
    QTest::newRow("email: empty allowed") << "email"
                                          << "" << 64 << false << true << ok;
    QTest::newRow("email: empty") << "email"
                                  << "" << 64 << false << false << " не может быть пустым";
    // The address is well formed but has six characters against a limit of five, so the length
    // message is expected.
    QTest::newRow("email: too long")
        << "email"
        << "a@b.ru" << 5 << false << false << " не может содержать больше 5 символов";

    // Brackets and dashes may stand between the digits and count towards the limit: this number
    // has 16 characters out of 19.
    QTest::newRow("phone: brackets and dashes") << "phone"
                                                << "+7(912)345-67-89" << 19 << false << false << ok;
    // There is no lower limit on the number of digits beyond the rules below.
    QTest::newRow("phone: short") << "phone"
                                  << "+7-912" << 19 << false << false << ok;
    // Spaces are refused, unlike brackets and dashes, and the message repeats the text as it was
    // given.
    QTest::newRow("phone: spaces inside") << "phone"
                                          << "+7 912 3456789" << 19 << false << false
                                          << " имеет некорректное значение +7 912 3456789";
    // A missing plus has its own message, which does not repeat the number.
    QTest::newRow("phone: no plus") << "phone"
                                    << "7912" << 19 << false << false << " должен начинаться с '+'";
    QTest::newRow("phone: zero") << "phone"
                                 << "+0" << 19 << false << false
                                 << " имеет некорректное значение +0";
    // Every character here is allowed in a number, but without a digit there is nothing to dial.
    QTest::newRow("phone: only punctuation")
        << "phone"
        << "+()-" << 19 << false << false << " имеет некорректное значение +()-";
    QTest::newRow("phone: letters")
        << "phone"
        << "+7abc" << 19 << false << false << " имеет некорректное значение +7abc";
    QTest::newRow("phone: empty allowed") << "phone"
                                          << "" << 19 << false << true << ok;
    QTest::newRow("phone: empty") << "phone"
                                  << "" << 19 << false << false << " не может быть пустым";
    // The plus counts as well: eleven digits and the sign make 12 characters, one more than the
    // limit of 11.
    QTest::newRow("phone: too long")
        << "phone"
        << "+79123456789" << 11 << false << false << " не может содержать больше 11 символов";
}

void TestFormatUtils::checks()
{
    QFETCH(QString, check);
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(bool, exactLength);
    QFETCH(bool, allowEmpty);
    QFETCH(QString, error);

    // On success the message must not be touched at all, not even cleared, so it starts with a
    // marker text that no check produces.
    const QString untouched = QStringLiteral("untouched");
    QString message = untouched;
    bool result = false;
    // Any name other than "string" and "email" ends up in checkPhone, so a misspelt check column
    // would silently run the phone check.
    if (check == QLatin1String("string"))
        result = FormatUtils::checkString(text, maxLength, exactLength, allowEmpty, message);
    else if (check == QLatin1String("email"))
        result = FormatUtils::checkEmail(text, maxLength, allowEmpty, message);
    else
        result = FormatUtils::checkPhone(text, maxLength, allowEmpty, message);
    QCOMPARE(result, error.isNull());
    QCOMPARE(message, error.isNull() ? untouched : error);
}

// Tells whether a text fits CP866 as it stands, with no replacement; an empty text does.
void TestFormatUtils::isCp866_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cp866");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("ascii") << "Total: 12.50 (x2)?" << true;
    QTest::newRow("cyrillic") << "Съешь ещё этих мягких булок. ЁЖ" << true;
    // The no-break space belongs to CP866 and passes here, although toCp866Text still turns it
    // into a plain space.
    QTest::newRow("box drawing and no-break space") << "╔═╗\u00A0№" << true;
    QTest::newRow("latin accent") << "café" << false;
    QTest::newRow("euro") << "5 €" << false;
    // Guillemets are common in Russian text but absent from CP866; toCp866Text replaces them with
    // straight quotes.
    QTest::newRow("guillemets") << "«а»" << false;
    QTest::newRow("emoji") << "\U0001F600" << false;
}

void TestFormatUtils::isCp866()
{
    QFETCH(QString, text);
    QFETCH(bool, cp866);
    QCOMPARE(FormatUtils::isCp866(text), cp866);
}

// A character outside the table of look-alikes either stays, when CP866 has it, or becomes NUL.
// One inside the table is replaced or removed.
void TestFormatUtils::toCp866Text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Expected texts with NUL are joined from pieces, because a QString built from a char literal
    // ends at the first NUL.
    const QChar nul(0);
    QTest::newRow("plain") << "Молоко 3,2% 1 л"
                           << "Молоко 3,2% 1 л";
    QTest::newRow("invisible ones removed") << "\uFEFFa\uFFEFb\u200Bc\u200Dd\u202De\u202Ef\uFEFF"
                                            << "abcdef";
    // The soft hyphen and the word joiner are invisible too, but they become a space and are not
    // removed like those in the row above.
    QTest::newRow("spaces") << "a\u00A0b\u00ADc\u2060d\u1680e"
                            << "a b c d e";
    QTest::newRow("punctuation") << "a\u037E b\uA4FC c\uA4F8 d\uA4F9"
                                 << "a; b; c. d,";
    // One straight quote for each character: the last four give four quotes in a row, not two
    // pairs merged.
    QTest::newRow("double quotes") << "\u00ABx\u00BB \u3003 \u030F\u030B\u02DD\u1FCE"
                                   << "\"x\" \" \"\"\"\"";
    QTest::newRow("dashes") << "1\u22122\u20103\u2F004\u03045\u00AF6\u02C97\u058A8"
                            << "1-2-3-4-5-6-7-8";
    // Replacement works on each character, so a run of two spaces stays two and the ends are not
    // trimmed.
    QTest::newRow("every occurrence") << "\u00A0\u00A0x\u00A0"
                                      << "  x ";
    // One NUL for each character, a character beyond 16 bits included.
    QTest::newRow("emoji becomes NUL")
        << "ok\U0001F600!\U0001F600" << QStringLiteral("ok") + nul + "!" + nul;
    // Only the unsuitable character is lost, and its place is kept, so the length of the text does
    // not change.
    QTest::newRow("greek becomes NUL") << "Ωmega" << QString(nul) + "mega";
    QTest::newRow("accent becomes NUL") << "café" << QStringLiteral("caf") + nul;
    QTest::newRow("empty") << ""
                           << "";
}

void TestFormatUtils::toCp866Text()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString result = FormatUtils::toCp866Text(text);
    QCOMPARE(result, expected);
    // The result must pass isCp866 in every row, so NUL itself counts as a CP866 character;
    // otherwise the rows above would fail here.
    QVERIFY(FormatUtils::isCp866(result));
}

// Takes away at most one separator, and only at the very start: with two in front, the second one
// stays.
void TestFormatUtils::removeLeadingGs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Character 29 is the ASCII group separator, which can also stand between the fields of a
    // label text, so those inside must survive.
    const QString gs(QChar(29));
    QTest::newRow("one of two") << gs + gs + "0104" << gs + "0104";
    QTest::newRow("one") << gs + "0104"
                         << "0104";
    QTest::newRow("inside stays") << "01" + gs + "04"
                                  << "01" + gs + "04";
    QTest::newRow("none") << "0104"
                          << "0104";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFormatUtils::removeLeadingGs()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FormatUtils::removeLeadingGs(text), expected);
    // rawLabelText is the counterpart that changes nothing: the leading separator is still there
    // afterwards.
    QCOMPARE(FormatUtils::rawLabelText(text), text);
}

// Merges two maps with the first one winning: "a" stays 1 and "b" is added. What counts is that
// the key is present, not that it has a value, so the null "c" of the first map is not filled with
// 4 from the second.
void TestFormatUtils::unitMaps()
{
    const QVariantMap first{{"a", 1}, {"c", QVariant()}};
    const QVariantMap second{{"a", 2}, {"b", 3}, {"c", 4}};
    const QVariantMap expected{{"a", 1}, {"b", 3}, {"c", QVariant()}};
    QCOMPARE(FormatUtils::unitMaps(first, second), expected);
    QCOMPARE(FormatUtils::unitMaps(QVariantMap(), second), second);
    QCOMPARE(FormatUtils::unitMaps(first, QVariantMap()), first);
}

// A decimal text becomes an integer scaled by 10^digits: "12,5" with two digits is 1250 at
// multiplier 100. Point and comma mean the same, and blanks around the number are ignored. Every
// refusal returns value 0 with multiplier 100.
void TestFormatUtils::strToFixNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("digits");
    QTest::addColumn<int>("error");
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("value");

    const int ok = CoreApiConst::Ok;
    const int bad = CoreApiConst::ErrBadSumFormat;
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();

    QTest::newRow("comma") << "12,5" << 2u << ok << 100u << qint64(1250);
    // Digits on one side of the separator are enough, so ".5" and "12." are numbers, while "."
    // alone further down is not.
    QTest::newRow("point only before") << ".5" << 2u << ok << 100u << qint64(50);
    QTest::newRow("point at the end") << "12." << 2u << ok << 100u << qint64(1200);
    QTest::newRow("negative, point at the end") << "-3." << 2u << ok << 100u << qint64(-300);
    QTest::newRow("comma at the end") << "7," << 5u << ok << 100000u << qint64(700000);
    // The integer part is -0, which as an integer has lost its sign. The minus has to be
    // remembered separately, or the result would be +50.
    QTest::newRow("negative half") << "-0.5" << 2u << ok << 100u << qint64(-50);
    QTest::newRow("negative, no integer") << "-.5" << 2u << ok << 100u << qint64(-50);
    QTest::newRow("integer") << "7" << 2u << ok << 100u << qint64(700);
    QTest::newRow("leading zeros") << "007" << 2u << ok << 100u << qint64(700);
    QTest::newRow("trimmed") << "  12.34\t" << 2u << ok << 100u << qint64(1234);
    QTest::newRow("exact digits") << "0.01" << 2u << ok << 100u << qint64(1);
    QTest::newRow("quantity") << "1.5" << 5u << ok << 100000u << qint64(150000);
    QTest::newRow("no decimals") << "42" << 0u << ok << 1u << qint64(42);
    // 1.255 is 125.5 hundredths, exactly half way, and goes to the even 126. 1.245 in the next row
    // is 124.5 and goes down to 124.
    QTest::newRow("half to even, up") << "1.255" << 2u << ok << 100u << qint64(126);
    QTest::newRow("half to even, down") << "1.245" << 2u << ok << 100u << qint64(124);
    // One digit after the half is enough to leave the tie: 124.51 rounds up to 125, although 124.5
    // would round down.
    QTest::newRow("above half") << "1.2451" << 2u << ok << 100u << qint64(125);
    QTest::newRow("below half") << "1.2449999" << 2u << ok << 100u << qint64(124);
    // The rounding is done on the absolute value and the sign is put back: 125.5 gives 126, then
    // -126.
    QTest::newRow("negative rounds as absolute") << "-1.255" << 2u << ok << 100u << qint64(-126);
    // Half a hundredth goes to the even neighbour, which is zero. The amount disappears without an
    // error.
    QTest::newRow("half of zero") << "0.005" << 2u << ok << 100u << qint64(0);
    QTest::newRow("to whole units") << "12.5" << 0u << ok << 1u << qint64(12);
    // The final 1 decides: 12.5 plus a trace rounds up to 13. A double would hold exactly 0.125
    // and give 12, so the digits must be examined as text.
    QTest::newRow("long fraction exact")
        << "0.125000000000000000001" << 2u << ok << 100u << qint64(13);
    // The scaled value is 2^53 + 1, the first whole number a double cannot hold.
    QTest::newRow("big exact integer")
        << "90071992547409.93" << 2u << ok << 100u << qint64(9007199254740993);
    QTest::newRow("largest") << "92233720368547758.07" << 2u << ok << 100u << max;
    // The absolute value here is one more than the largest qint64, so the limit has to depend on
    // the sign; the same digits without the minus are refused below.
    QTest::newRow("smallest") << "-92233720368547758.08" << 2u << ok << 100u << min;

    QTest::newRow("beyond 64 bits") << "92233720368547758.08" << 2u << bad << 100u << qint64(0);
    // The digits kept still fit, at 9223372036854775807. The half then rounds up to the even
    // 9223372036854775808, so the range must be checked after rounding.
    QTest::newRow("beyond 64 bits, rounded up")
        << "92233720368547758.075" << 2u << bad << 100u << qint64(0);
    QTest::newRow("beyond 64 bits, integer")
        << "99999999999999999999" << 2u << bad << 100u << qint64(0);
    QTest::newRow("two separators") << "12,3,4" << 2u << bad << 100u << qint64(0);
    // Exponents, inf, nan and hexadecimal are forms that general number parsers may accept; here
    // they are not amounts.
    QTest::newRow("exponent") << "1e2" << 2u << bad << 100u << qint64(0);
    // Three digits were asked for, yet the multiplier is 100: a refusal does not carry the
    // requested scale.
    QTest::newRow("exponent, short") << "1.5e2" << 3u << bad << 100u << qint64(0);
    QTest::newRow("inf") << "inf" << 2u << bad << 100u << qint64(0);
    QTest::newRow("nan") << "nan" << 2u << bad << 100u << qint64(0);
    QTest::newRow("hex") << "0x10" << 2u << bad << 100u << qint64(0);
    QTest::newRow("plus") << "+5" << 2u << bad << 100u << qint64(0);
    QTest::newRow("point alone") << "." << 2u << bad << 100u << qint64(0);
    QTest::newRow("minus and point") << "-." << 2u << bad << 100u << qint64(0);
    QTest::newRow("two points") << "1.2.3" << 2u << bad << 100u << qint64(0);
    QTest::newRow("two points at the end") << "12.." << 2u << bad << 100u << qint64(0);
    QTest::newRow("letters") << "12.a" << 2u << bad << 100u << qint64(0);
    QTest::newRow("minus alone") << "-" << 2u << bad << 100u << qint64(0);
    QTest::newRow("empty") << "" << 2u << bad << 100u << qint64(0);
    QTest::newRow("blank") << "   " << 2u << bad << 100u << qint64(0);
    QTest::newRow("grouped") << "1 000" << 2u << bad << 100u << qint64(0);
    // These are digits in Unicode, and QChar::isDigit() says so too. Only 0 to 9 may count.
    QTest::newRow("arabic-indic digits") << "\u0661\u0662" << 2u << bad << 100u << qint64(0);
    // The text is fine but 10^10 does not fit the 32-bit multiplier, so the request itself is
    // refused.
    QTest::newRow("too many digits wanted") << "1" << 10u << bad << 100u << qint64(0);
}

void TestFormatUtils::strToFixNumber()
{
    QFETCH(QString, text);
    QFETCH(uint, digits);
    QFETCH(int, error);
    QFETCH(quint32, multiplier);
    QFETCH(qint64, value);
    // Starts with a code that no row expects, so a call that leaves it unset is noticed in both
    // the good and the bad rows.
    ErrorCode code = CoreApiConst::ErrUnsupportedCommand;
    const FixNumber n = FormatUtils::strToFixNumber(text, digits, &code);
    QCOMPARE(int(code), error);
    QCOMPARE(n.multiplier(), multiplier);
    QCOMPARE(n.value(), value);
    // Without an error pointer the result is the same.
    const FixNumber again = FormatUtils::strToFixNumber(text, digits);
    QCOMPARE(again.multiplier(), multiplier);
    QCOMPARE(again.value(), value);
}

// A client's sum is taken only when the decimals beyond the scale are all zeros: never rounded.
void TestFormatUtils::droppedDigitsRefused_data()
{
    // The entry is either a text or a map, and both must follow the same rule: 45.505 is refused
    // as "45.505" and as 45505 at 1000.
    QTest::addColumn<QVariant>("entry");
    QTest::addColumn<uint>("digits");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("value");

    const int ok = CoreApiConst::Ok;
    const int bad = CoreApiConst::ErrBadSumFormat;
    // Map form of an amount: the real number is value / rm, so 45500 at 1000 is 45.50.
    const auto form = [](int rm, qint64 value) {
        return QVariant(QVariantMap{{"rm", rm}, {"value", value}});
    };
    QTest::newRow("two decimals") << QVariant("45.50") << 2u << ok << qint64(4550);
    QTest::newRow("one decimal") << QVariant("45.5") << 2u << ok << qint64(4550);
    QTest::newRow("comma") << QVariant("45,50") << 2u << ok << qint64(4550);
    // The third decimal is dropped, but it is zero, so nothing is lost and the sum is exact.
    QTest::newRow("a zero more") << QVariant("45.500") << 2u << ok << qint64(4550);
    QTest::newRow("a five more") << QVariant("45.505") << 2u << bad << qint64(0);
    QTest::newRow("a nine more") << QVariant("45.509") << 2u << bad << qint64(0);
    // Rounding would turn this into a sum of zero with no error.
    QTest::newRow("a tenth of a kopeck") << QVariant("0.001") << 2u << bad << qint64(0);
    QTest::newRow("quantity, five decimals") << QVariant("1.00001") << 5u << ok << qint64(100001);
    QTest::newRow("quantity, zeros beyond") << QVariant("1.0000100") << 5u << ok << qint64(100001);
    QTest::newRow("quantity, six decimals") << QVariant("1.000001") << 5u << bad << qint64(0);
    QTest::newRow("map form, coarser, exact") << form(1000, 45500) << 2u << ok << qint64(4550);
    QTest::newRow("map form, coarser, inexact") << form(1000, 45505) << 2u << bad << qint64(0);
    // Going to a finer scale only multiplies, 4550 * 1000 = 4550000, so no digit can be dropped.
    QTest::newRow("map form, finer") << form(100, 4550) << 5u << ok << qint64(4550000);
    QTest::newRow("map form, whole roubles") << form(1, 45) << 2u << ok << qint64(4500);
}

void TestFormatUtils::droppedDigitsRefused()
{
    QFETCH(QVariant, entry);
    QFETCH(uint, digits);
    QFETCH(int, error);
    QFETCH(qint64, value);
    const QVariantMap params{{"price", entry}};
    ErrorCode code = CoreApiConst::ErrUnsupportedCommand;
    // The last argument turns the strict rule on; a call without it rounds half to even.
    const FixNumber n =
        FormatUtils::parseSumm("price", params, digits, &code, FormatUtils::DroppedRefused);
    QCOMPARE(int(code), error);
    QCOMPARE(n.value(), value);
    // The daemon's own numbers are still rounded.
    FormatUtils::parseSumm("price", params, digits, &code);
    // Holds for every row, including those just refused, so it was the strict mode and not the
    // form of the entry that caused the error.
    QCOMPARE(int(code), int(CoreApiConst::Ok));
}

// An amount comes as a text or as a map with rm and value. The map is rescaled to the requested
// digits with the same half-to-even rounding as a text. Bare values of other types are refused
// with value 0 at multiplier 100.
void TestFormatUtils::parseSumm_data()
{
    QTest::addColumn<QVariant>("entry");
    QTest::addColumn<uint>("digits");
    QTest::addColumn<int>("error");
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("value");

    const int ok = CoreApiConst::Ok;
    const int bad = CoreApiConst::ErrBadSumFormat;
    // Both parts are taken as QVariant, so the rows can put text, numbers or booleans inside the
    // map.
    auto form = [](const QVariant &rm, const QVariant &value) {
        return QVariant(QVariantMap{{"rm", rm}, {"value", value}});
    };

    QTest::newRow("text") << QVariant("100") << 2u << ok << 100u << qint64(10000);
    QTest::newRow("text with comma") << QVariant(" 12,5 ") << 2u << ok << 100u << qint64(1250);
    QTest::newRow("text, quantity") << QVariant("0.001") << 5u << ok << 100000u << qint64(100);
    QTest::newRow("bad text") << QVariant("12 руб") << 2u << bad << 100u << qint64(0);
    QTest::newRow("map, coarser") << form("1000", "1500") << 2u << ok << 100u << qint64(150);
    // 1505 at 1000 is 150.5 hundredths, which goes to the even 150; 1515 in the next row is 151.5
    // and goes to 152.
    QTest::newRow("map, half to even") << form("1000", "1505") << 2u << ok << 100u << qint64(150);
    QTest::newRow("map, half to even up")
        << form("1000", "1515") << 2u << ok << 100u << qint64(152);
    QTest::newRow("map, negative") << form("1000", "-1515") << 2u << ok << 100u << qint64(-152);
    // To a finer scale: 150 at 100 is 1.5, which is 150000 at 100000.
    QTest::newRow("map, finer") << form("100", "150") << 5u << ok << 100000u << qint64(150000);
    QTest::newRow("map, same digits") << form("100", "150") << 2u << ok << 100u << qint64(150);
    // Whole roubles are brought to kopecks: the value is never taken at its own scale.
    QTest::newRow("map, no decimals") << form("1", "5") << 2u << ok << 100u << qint64(500);
    QTest::newRow("map, 10^9") << form("1000000000", "1500000000") << 2u << ok << 100u
                               << qint64(150);
    // Inside a map a double is accepted when it is whole, though the same double alone as an entry
    // is refused below.
    QTest::newRow("map, JSON numbers") << form(100.0, 10000.0) << 2u << ok << 100u << qint64(10000);
    QTest::newRow("map, text with blanks")
        << form(" 100 ", " 4550 ") << 2u << ok << 100u << qint64(4550);
    // Only a power of ten is a multiplier; only a whole number is a scaled value.
    for (const char *rm : {"0", "20", "99", "300", "-100", "100.0", "1e2", "10000000000", ""})
        QTest::addRow("map, rm \"%s\"", rm) << form(rm, "13650") << 2u << bad << 100u << qint64(0);
    // QVariant converts true to 1, and 1 is a valid multiplier, so the type has to be looked at
    // before any conversion.
    QTest::newRow("map, rm true") << form(true, "5") << 2u << bad << 100u << qint64(0);
    for (const char *value : {"abc", "1.5", "", "5e2", "99999999999999999999"})
        QTest::addRow("map, value \"%s\"", value)
            << form("100", value) << 2u << bad << 100u << qint64(0);
    QTest::newRow("map, value 1.5") << form(100, 1.5) << 2u << bad << 100u << qint64(0);
    // The number is whole, but beyond 2^53 a double cannot hold every integer, so it may already
    // differ from what was sent.
    QTest::newRow("map, value beyond 2^53") << form(100, 1e16) << 2u << bad << 100u << qint64(0);
    QTest::newRow("map, value false") << form(100, false) << 2u << bad << 100u << qint64(0);
    // The value fits 64 bits as given. Times 100 it is 9223372036854775900, above the limit of
    // 9223372036854775807, so the multiplication needs the check.
    QTest::newRow("map, kopecks beyond 64 bits")
        << form("1", "92233720368547759") << 2u << bad << 100u << qint64(0);
    // For a map, zero digits means no rescaling: the 1000 is kept. strToFixNumber with zero digits
    // instead rounds to whole units at multiplier 1.
    QTest::newRow("map, digits 0 keeps it")
        << form("1000", "1505") << 0u << ok << 1000u << qint64(1505);
    QTest::newRow("map, numbers inside") << form(1000, 2500) << 2u << ok << 100u << qint64(250);
    QTest::newRow("map, no rm") << QVariant(QVariantMap{{"value", "5"}}) << 2u << bad << 100u
                                << qint64(0);
    QTest::newRow("map, empty") << QVariant(QVariantMap()) << 2u << bad << 100u << qint64(0);
    // A QVariantHash is a different type from QVariantMap and must be accepted with the same
    // result.
    QTest::newRow("hash form") << QVariant(QVariantHash{{"rm", "1000"}, {"value", "1500"}}) << 2u
                               << ok << 100u << qint64(150);
    // Even a plain 5 is refused: a bare number does not say whether it is in units or already
    // scaled.
    QTest::newRow("int") << QVariant(5) << 2u << bad << 100u << qint64(0);
    QTest::newRow("qlonglong") << QVariant(qlonglong(5)) << 2u << bad << 100u << qint64(0);
    QTest::newRow("double") << QVariant(12.5) << 2u << bad << 100u << qint64(0);
    QTest::newRow("bool") << QVariant(true) << 2u << bad << 100u << qint64(0);
    QTest::newRow("null") << QVariant() << 2u << bad << 100u << qint64(0);
    QTest::newRow("list") << QVariant(QVariantList{"1"}) << 2u << bad << 100u << qint64(0);
    QTest::newRow("bytes") << QVariant(QByteArray("1")) << 2u << bad << 100u << qint64(0);
}

void TestFormatUtils::parseSumm()
{
    QFETCH(QVariant, entry);
    QFETCH(uint, digits);
    QFETCH(int, error);
    QFETCH(quint32, multiplier);
    QFETCH(qint64, value);
    const QVariantMap params{{"sum", entry}, {"other", "1"}};
    ErrorCode code = CoreApiConst::ErrUnsupportedCommand;
    const FixNumber n = FormatUtils::parseSumm(QStringLiteral("sum"), params, digits, &code);
    QCOMPARE(int(code), error);
    QCOMPARE(n.multiplier(), multiplier);
    QCOMPARE(n.value(), value);
}

// Parameters come from a JSON body: a number there is a double or a qlonglong, never an amount.
void TestFormatUtils::parseSummJsonNumbers()
{
    // Goes through the real JSON parser, so the variants have the types that a request body yields
    // and not ones chosen by hand.
    const QVariantMap params =
        QJsonDocument::fromJson(
            R"({"whole": 12, "fraction": 12.5, "text": "12.5", "form": {"rm": "100", "value": "1250"}})")
            .toVariant()
            .toMap();
    // The code starts as Ok here and as an error in the second loop, so each loop shows that the
    // call really writes it.
    for (const char *key : {"whole", "fraction"}) {
        ErrorCode code = CoreApiConst::Ok;
        const FixNumber n = FormatUtils::parseSumm(QLatin1String(key), params, 2, &code);
        QCOMPARE(code, CoreApiConst::ErrBadSumFormat);
        QCOMPARE(n.multiplier(), 100u);
        QCOMPARE(n.value(), qint64(0));
    }
    for (const char *key : {"text", "form"}) {
        ErrorCode code = CoreApiConst::ErrBadSumFormat;
        const FixNumber n = FormatUtils::parseSumm(QLatin1String(key), params, 2, &code);
        QCOMPARE(code, CoreApiConst::Ok);
        // Both forms meet in the same value: "12.5" is scaled by 100, while 1250 at rm 100 already
        // has the right scale.
        QCOMPARE(n.value(), qint64(1250));
    }
}

// The key asked for is "summ", which the map lacks, so a warning is logged with the parameters.
// One secret lies at the top level and one in a nested map, so masking has to go down into the
// nested values.
void TestFormatUtils::parseSummMissingKeyLogsWithoutSecrets()
{
    const QVariantMap params{{"price", "1.00"},
                             {"password", "hunter2"},
                             {"cashier", QVariantMap{{"pin", "7777"}, {"login", "ivanov"}}}};
    // The list is shared by the whole process, and the count below is exact, so earlier entries
    // must go.
    capturedWarnings.clear();
    // The handler applies to the whole process; the old one is kept to be put back.
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    ErrorCode code = CoreApiConst::Ok;
    const FixNumber n = FormatUtils::parseSumm(QStringLiteral("summ"), params, 2, &code);
    // Other types are refused without a log line.
    FormatUtils::parseSumm(QStringLiteral("n"), QVariantMap{{"n", 5}}, 2, nullptr);
    // Restored before the first check: a failing QCOMPARE returns at once and would otherwise
    // leave the capturing handler in place for later tests.
    qInstallMessageHandler(previous);

    QCOMPARE(code, CoreApiConst::ErrBadSumFormat);
    QCOMPARE(n.multiplier(), 100u);
    QCOMPARE(n.value(), qint64(0));
    // Exactly one line: the missing key logs, and the wrong type passed under "n" does not.
    // first() below relies on this check.
    QCOMPARE(capturedWarnings.size(), 1);
    const QString line = capturedWarnings.first();
    QVERIFY2(line.contains(QLatin1String("summ")), qPrintable(line));
    // The ordinary parameters must stay readable, including the login next to the masked pin, so
    // dropping the whole nested map would fail.
    QVERIFY2(line.contains(QLatin1String("price")) && line.contains(QLatin1String("ivanov")),
             qPrintable(line));
    QVERIFY2(!line.contains(QLatin1String("hunter2")) && !line.contains(QLatin1String("7777")),
             qPrintable(line));
}

// A comma as the decimal point of the locale changes nothing in what is read.
void TestFormatUtils::amountsUnderRussianLocale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Confirms the premise: without a comma as the decimal point the rest would prove nothing.
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));

    ErrorCode code = CoreApiConst::ErrUnsupportedCommand;
    // -12505 at 1000 is -1250.5 hundredths; the half goes to the even -1250. Entries "b" and "c"
    // differ only in the separator and must read the same.
    const QVariantMap params{{"a", QVariantMap{{"rm", "1000"}, {"value", "-12505"}}},
                             {"b", "3.14159"},
                             {"c", "3,14159"}};
    FixNumber n = FormatUtils::parseSumm(QStringLiteral("a"), params, 2, &code);
    QCOMPARE(code, CoreApiConst::Ok);
    QCOMPARE(n.value(), qint64(-1250));
    // toString() does follow the default locale and writes a comma, unlike the parsing, which
    // takes either sign.
    QCOMPARE(n.toString(), QStringLiteral("-12,50"));
    for (const char *key : {"b", "c"}) {
        n = FormatUtils::parseSumm(QLatin1String(key), params, 5, &code);
        QCOMPARE(code, CoreApiConst::Ok);
        QCOMPARE(n.value(), qint64(314159));
    }
    // A text as the locale writes it reads back.
    n = FormatUtils::strToFixNumber(FixNumber(100, qint64(123456)).toString(), 2, &code);
    // The amount is above a thousand, so the round trip also needs toString() to write no group
    // separator; grouped digits are refused on reading.
    QCOMPARE(code, CoreApiConst::Ok);
    QCOMPARE(n.value(), qint64(123456));
    // Dates are written the same under any locale.
    QCOMPARE(FormatUtils::dtToFullIsoStr(utc(2024, 3, 5, 14, 7, 9)),
             QStringLiteral("2024-03-05T14:07:09Z"));
    QCOMPARE(FormatUtils::strToDt(QStringLiteral("05.03.2024 14:07")), local(2024, 3, 5, 14, 7, 0));
}

// Creates a main() with a QCoreApplication, so the tests need no display. The class is declared in
// a .cpp file, so its generated meta-object code has to be included below.
QTEST_GUILESS_MAIN(TestFormatUtils)
#include "tst_formatutils.moc"
