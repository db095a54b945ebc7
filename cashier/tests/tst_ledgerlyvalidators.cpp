// The input validators of the cashier program's line edits: hexadecimal requisites, taxpayer
// numbers and registration numbers, as QValidator states and as typed into a QLineEdit.

#include "data/regnumber.h"
#include "support/ledgerlytestsupport.h"
#include "tests/testsupport.h"
#include "utils/hexstringvalidator.h"
#include "utils/innvalidator.h"
#include "utils/regnumbervalidator.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Short names for the states keep the tables readable. They keep the type QValidator::State, which
// the "state" columns need, as a row value must match its column's type exactly.
constexpr auto Invalid = QValidator::Invalid;
constexpr auto Intermediate = QValidator::Intermediate;
constexpr auto Acceptable = QValidator::Acceptable;

// Two serials that differ only in their last digits, and one taxpayer number with a correct check
// digit. A registration number built from SERIAL and INN must fail against OTHER_SERIAL.
const QString SERIAL = QStringLiteral("0000000000012345");
const QString OTHER_SERIAL = QStringLiteral("0000000000054321");
const QString INN = QStringLiteral("7707083893");

} // namespace

// Lets the state travel through QVariant, as the data tables and QFETCH require.
Q_DECLARE_METATYPE(QValidator::State)

class TestLedgerlyValidators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::useCLocale(); }
    // Qt Test pairs a test with its table by the _data suffix, so both names have to change
    // together.
    void hex_data();
    void hex();
    void hexProperties();
    void hexTyped();
    void inn_data();
    void inn();
    void regNumber_data();
    void regNumber();
    void regNumberProperties();
};

void TestLedgerlyValidators::hex_data()
{
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<bool>("fixedSize");
    QTest::addColumn<bool>("canBeEmpty");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QValidator::State>("state");
    // The cursor position after validate; it starts at 5.
    QTest::addColumn<int>("pos");
    // In these rows an Acceptable or Intermediate result leaves the cursor at 5.
    QTest::newRow("empty") << 64 << false << true << "" << Acceptable << 5;
    QTest::newRow("empty not allowed") << 64 << false << false << "" << Intermediate << 5;
    QTest::newRow("mixed case") << 64 << false << true << "0a1F" << Acceptable << 5;
    // An Invalid result puts the cursor at the text's length minus 2, wherever the bad character
    // is: "0a1g" gives 4 - 2 = 2, 65 digits give 63, and "zz0" gives 1 although its first
    // character is already wrong.
    QTest::newRow("bad last") << 64 << false << true << "0a1g" << Invalid << 2;
    QTest::newRow("65 digits") << 64 << false << true << QString(65, '0') << Invalid << 63;
    QTest::newRow("64 digits") << 64 << false << true << QString(64, 'f') << Acceptable << 5;
    QTest::newRow("bad in the middle") << 64 << false << true << "zz0" << Invalid << 1;
    QTest::newRow("blank inside") << 64 << false << true << "0a 1" << Invalid << 2;
    // The same rule goes below zero for a single character: 1 - 2 = -1.
    QTest::newRow("one bad") << 64 << false << true << "x" << Invalid << -1;
    // With a fixed size of 4, three digits are still unfinished, four are accepted and a fifth is
    // refused.
    QTest::newRow("fixed short") << 4 << true << true << "0a1" << Intermediate << 5;
    QTest::newRow("fixed full") << 4 << true << true << "0a1f" << Acceptable << 5;
    QTest::newRow("fixed long") << 4 << true << true << "0a1f0" << Invalid << 3;
}

void TestLedgerlyValidators::hex()
{
    QFETCH(int, maxSize);
    QFETCH(bool, fixedSize);
    QFETCH(bool, canBeEmpty);
    QFETCH(QString, input);
    QFETCH(QValidator::State, state);
    QFETCH(int, pos);
    const HexStringValidator validator(maxSize, fixedSize, canBeEmpty);
    int at = 5;
    QString text = input;
    QCOMPARE(validator.validate(text, at), state);
    // validate() takes the text and the cursor by reference, so the test also checks that the text
    // comes back unchanged, with its letter case kept.
    QCOMPARE(text, input);
    QCOMPARE(at, pos);
}

void TestLedgerlyValidators::hexProperties()
{
    HexStringValidator validator;
    QCOMPARE(validator.maxSize(), 64);
    QCOMPARE(validator.fixedSize(), false);
    QCOMPARE(validator.canBeEmpty(), true);
    QSignalSpy max(&validator, &HexStringValidator::maxSizeChanged);
    QSignalSpy fixed(&validator, &HexStringValidator::fixedSizeChanged);
    QSignalSpy empty(&validator, &HexStringValidator::canBeEmptyChanged);
    // Setting a value the validator already has must not emit a change signal.
    validator.setMaxSize(64);
    validator.setFixedSize(false);
    validator.setCanBeEmpty(true);
    QCOMPARE(max.count() + fixed.count() + empty.count(), 0);
    // Set by name to check the declared properties too: an undeclared name would only create a
    // dynamic property, and the counts below would stay at 0.
    validator.setProperty("maxSize", 4);
    validator.setProperty("fixedSize", true);
    validator.setProperty("canBeEmpty", false);
    QCOMPARE(max.count(), 1);
    QCOMPARE(fixed.count(), 1);
    QCOMPARE(empty.count(), 1);
    QString text = QStringLiteral("0a1f");
    int pos = 0;
    // The new values have to reach validate() as well: four digits now fill the fixed size, and
    // empty text is no longer Acceptable.
    QCOMPARE(validator.validate(text, pos), Acceptable);
    text.clear();
    QCOMPARE(validator.validate(text, pos), Intermediate);
}

// Typed key by key: the line edit refuses the key that would make the text Invalid, and each
// accepted key lands after the one before (the cursor stays at the end).
void TestLedgerlyValidators::hexTyped()
{
    QLineEdit edit;
    // setValidator() does not take ownership, so the line edit is made the validator's parent and
    // deletes it.
    edit.setValidator(new HexStringValidator(64, false, true, &edit));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QTest::keyClicks(&edit, QStringLiteral("0a1Fg"));
    QCOMPARE(edit.text(), QStringLiteral("0a1F"));
    QVERIFY(edit.hasAcceptableInput());
    // The blank and both z keys are refused one by one, and only the 9 is added, which makes five
    // characters.
    QTest::keyClicks(&edit, QStringLiteral(" zz9"));
    QCOMPARE(edit.text(), QStringLiteral("0a1F9"));
    QCOMPARE(edit.cursorPosition(), 5);
    // A key in the middle stays where it was typed.
    edit.setCursorPosition(1);
    // The b goes in at position 1 and the q is refused, so "0a1F9" becomes "0ba1F9".
    QTest::keyClicks(&edit, QStringLiteral("bq"));
    QCOMPARE(edit.text(), QStringLiteral("0ba1F9"));
    QVERIFY(ledgerlytest::saveGrab(&edit, QStringLiteral("validators-hex.png")));
}

void TestLedgerlyValidators::inn_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QValidator::State>("state");
    QTest::newRow("empty") << "" << Intermediate;
    QTest::newRow("letter") << "12a" << Invalid;
    QTest::newRow("plus") << "+12" << Invalid;
    QTest::newRow("blank") << " 12" << Invalid;
    QTest::newRow("short") << "7707" << Intermediate;
    // The tenth digit is a check digit: the weighted sum of the first nine is 279, 279 mod 11 is
    // 4, and the number ends in 4.
    QTest::newRow("10 valid") << "1234567894" << Acceptable;
    QTest::newRow("10 valid bank") << "7707083893" << Acceptable;
    // A wrong tenth digit is only Intermediate, because the text may still grow into a 12-digit
    // number; were it Invalid, the line edit would refuse the key and such a number could not be
    // typed.
    QTest::newRow("10 wrong check") << "1234567895" << Intermediate;
    QTest::newRow("12 valid") << "500100732259" << Acceptable;
    // At twelve digits a wrong check digit is final. The valid number above ends in 9, as its
    // weighted sum 141 leaves 9 mod 11; this one ends in 8.
    QTest::newRow("12 wrong check") << "500100732258" << Invalid;
    QTest::newRow("11 digits") << "12345678941" << Intermediate;
    QTest::newRow("13 digits") << "5001007322591" << Intermediate;
    QTest::newRow("leading zeros") << "0012" << Intermediate;
}

void TestLedgerlyValidators::inn()
{
    QFETCH(QString, input);
    QFETCH(QValidator::State, state);
    const InnValidator validator;
    QString text = input;
    int pos = 2;
    QCOMPARE(validator.validate(text, pos), state);
    // Unlike the hexadecimal validator, this one leaves the cursor alone, for Invalid input too.
    QCOMPARE(pos, 2);
}

void TestLedgerlyValidators::regNumber_data()
{
    // The matching number is computed by the program's own RegNumber, so the table follows its
    // algorithm instead of holding a literal.
    const QString valid = RegNumber(SERIAL, INN).value();
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QValidator::State>("state");
    QTest::newRow("matching") << valid << SERIAL << INN << Acceptable;
    QTest::newRow("other serial") << valid << OTHER_SERIAL << INN << Invalid;
    // A full number cannot be confirmed without the serial and the taxpayer number it was made
    // from, so it is refused.
    QTest::newRow("no serial and inn") << valid << ""
                                       << "" << Invalid;
    QTest::newRow("empty") << "" << SERIAL << INN << Intermediate;
    QTest::newRow("8 digits") << "12345678" << SERIAL << INN << Intermediate;
    QTest::newRow("17 digits") << "12345678901234567" << SERIAL << INN << Invalid;
    // Sixteen characters, the length of a full number, but the letters at the end make it Invalid.
    QTest::newRow("14 digits and ab") << "12345678901234ab" << SERIAL << INN << Invalid;
}

void TestLedgerlyValidators::regNumber()
{
    QFETCH(QString, input);
    QFETCH(QString, serial);
    QFETCH(QString, inn);
    QFETCH(QValidator::State, state);
    RegNumberValidator validator;
    validator.setSerial(serial);
    validator.setInn(inn);
    QString text = input;
    int pos = 1;
    QCOMPARE(validator.validate(text, pos), state);
    QCOMPARE(pos, 1);
}

void TestLedgerlyValidators::regNumberProperties()
{
    RegNumberValidator validator;
    QSignalSpy inn(&validator, &RegNumberValidator::innChanged);
    QSignalSpy serial(&validator, &RegNumberValidator::serialChanged);
    // A new validator holds empty values, so setting empty strings changes nothing and emits
    // nothing.
    validator.setInn(QString());
    validator.setSerial(QString());
    QCOMPARE(inn.count() + serial.count(), 0);
    validator.setProperty("inn", INN);
    validator.setProperty("serial", SERIAL);
    // Repeats the value set by name just above; the serial count must stay at 1.
    validator.setSerial(SERIAL);
    QCOMPARE(inn.count(), 1);
    QCOMPARE(serial.count(), 1);
    QString text = RegNumber(SERIAL, INN).value();
    int pos = 0;
    QCOMPARE(validator.validate(text, pos), Acceptable);
    // The same text turns from Acceptable to Invalid, so validate() has to use the current serial
    // and not an earlier verdict.
    validator.setSerial(OTHER_SERIAL);
    QCOMPARE(validator.validate(text, pos), Invalid);
}

QTEST_MAIN(TestLedgerlyValidators)
#include "tst_ledgerlyvalidators.moc"
