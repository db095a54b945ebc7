// The payments dialog offscreen: the change, the enabled boxes and their maxima as sums are
// typed, the fill and clear buttons, under the C and the Russian locale.

#include "support/ledgerlytestsupport.h"
#include "support/shots.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/paymentsdialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using ledgerlytest::click;

// The order fixes the positions in the string from enabled(): cash, card, prepay, postpay, barter.
// "10111" thus means that the card box alone is disabled.
const char *const BOXES[] = {"dsbCash", "dsbCard", "dsbPrepay", "dsbPostpay", "dsbBarter"};

QDoubleSpinBox *box(QWidget *dlg, const char *name)
{
    return dlg->findChild<QDoubleSpinBox *>(QLatin1String(name));
}

QLabel *label(QWidget *dlg, const char *name)
{
    return dlg->findChild<QLabel *>(QLatin1String(name));
}

// Types as a user would, so the spin box can refuse a key that leads to a value out of range. The
// old text is removed first, and Tab moves the focus away, which makes the box take the typed text
// as its value.
void typeSum(QDoubleSpinBox *b, const QString &text)
{
    b->setFocus();
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Backspace);
    QTest::keyClicks(b, text);
    QTest::keyClick(b, Qt::Key_Tab);
}

// "1" for each enabled box, in BOXES order.
QString enabled(QWidget *dlg)
{
    QString s;
    for (const char *name : BOXES)
        s += box(dlg, name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The multiplier is 100 and the value 10000, which makes 100.00. In the same way 15000 further
// down is 150.00.
const FixNumber HUNDRED(100, qint64(10000));

} // namespace

class TestLedgerlyPaymentsDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ledgerlytest::useProgramNames(); }
    // withChange() changes the default locale, so it is set back before each test; otherwise
    // "70.00" in fillButtons() could come out with a comma.
    void init() { testsupport::useCLocale(); }
    void withChange_data();
    void withChange();
    void withoutChange();
    void fillButtons();
    void cardAtTotal();
    void zeroTotal();
};

void TestLedgerlyPaymentsDialog::withChange_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("amount");
    QTest::newRow("C") << QLocale::c() << "50.00"
                       << "100.00";
    QTest::newRow("ru_RU") << QLocale(QLocale::Russian, QLocale::Russia) << "50,00"
                           << "100,00";
}

void TestLedgerlyPaymentsDialog::withChange()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, change);
    QFETCH(QString, amount);
    // Widgets take the default locale when they are created, so this has to come before the
    // dialog.
    QLocale::setDefault(locale);
    PaymentsDialog dlg(HUNDRED, true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(label(&dlg, "lAmount")->text(), amount);
    QCOMPARE(label(&dlg, "lChange")->text(), locale == QLocale::c() ? "0.00" : "0,00");
    auto *buttons = dlg.findChild<QDialogButtonBox *>("buttonBox");
    QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), "ОПЛАТИТЬ");
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), "ОТМЕНА");

    // 150 against a total of 100 leaves 50 as change.
    typeSum(box(&dlg, "dsbCash"), "150");
    QCOMPARE(label(&dlg, "lChange")->text(), change);
    // Cash alone covers the total, so the other four boxes are disabled and their maxima drop to
    // 0.
    QCOMPARE(enabled(&dlg), "10000");
    // When change can be given, cash is not limited by the total.
    QCOMPARE(box(&dlg, "dsbCash")->maximum(), 9999999999.99);
    for (const char *name : {"dsbCard", "dsbPrepay", "dsbPostpay", "dsbBarter"}) {
        QCOMPARE(box(&dlg, name)->value(), 0.0);
        QCOMPARE(box(&dlg, name)->maximum(), 0.0);
    }
    QCOMPARE(dlg.cash(), FixNumber(100, qint64(15000)));
    if (locale == QLocale::c())
        QVERIFY(ledgerlytest::shot(&dlg, "payments_change"));
}

void TestLedgerlyPaymentsDialog::withoutChange()
{
    PaymentsDialog dlg(HUNDRED, false);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(label(&dlg, "lChange")->isHidden());
    QVERIFY(label(&dlg, "lChangeCaption")->isHidden());
    // The digit that would pass the total is refused.
    typeSum(box(&dlg, "dsbCash"), "150");
    // "1" and "15" fit under 100, but "150" does not, so the last key is dropped and 15 remains.
    QCOMPARE(box(&dlg, "dsbCash")->value(), 15.0);
    // setValue() does not go key by key: the spin box clamps 150 to its maximum of 100.
    box(&dlg, "dsbCash")->setValue(150);
    QCOMPARE(box(&dlg, "dsbCash")->value(), 100.0);
    QCOMPARE(box(&dlg, "dsbCash")->maximum(), 100.0);
    QVERIFY(ledgerlytest::shot(&dlg, "payments_nochange"));

    // Each sum bounds the others; an under-paid split is accepted.
    QVERIFY(click(&dlg, "tbClean"));
    typeSum(box(&dlg, "dsbPrepay"), "40");
    // 100 less the 40 of prepayment leaves 60 for any other box.
    QCOMPARE(box(&dlg, "dsbCash")->maximum(), 60.0);
    QCOMPARE(box(&dlg, "dsbBarter")->maximum(), 60.0);
    typeSum(box(&dlg, "dsbBarter"), "55");
    // 100 - 40 - 55 = 5.
    QCOMPARE(box(&dlg, "dsbCash")->maximum(), 5.0);
    // A box's own sum does not count against its limit: barter may go up to 100 - 40 = 60, so 70
    // is cut to 60. The prepayment is then bounded by 100 - 60 = 40.
    box(&dlg, "dsbBarter")->setValue(70);
    QCOMPARE(box(&dlg, "dsbBarter")->value(), 60.0);
    QCOMPARE(box(&dlg, "dsbPrepay")->maximum(), 40.0);
    QVERIFY(click(&dlg, "tbClean"));
    // Just 10 of the 100 is paid, and OK still closes the dialog as accepted.
    typeSum(box(&dlg, "dsbCard"), "10");
    QTest::mouseClick(dlg.findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.card(), FixNumber(100, qint64(1000)));
    QCOMPARE(dlg.cash().value(), 0);
}

void TestLedgerlyPaymentsDialog::fillButtons()
{
    PaymentsDialog dlg(HUNDRED, true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    typeSum(box(&dlg, "dsbCard"), "30");
    // The button fills in what the other boxes leave open, 100 - 30 = 70, so no change arises.
    QVERIFY(click(&dlg, "tbCash"));
    QCOMPARE(box(&dlg, "dsbCash")->text(), "70.00");
    QCOMPARE(box(&dlg, "dsbCard")->value(), 30.0);
    QCOMPARE(label(&dlg, "lChange")->text(), "0.00");

    QVERIFY(click(&dlg, "tbClean"));
    QCOMPARE(enabled(&dlg), "11111");
    for (const char *name : BOXES)
        QCOMPARE(box(&dlg, name)->value(), 0.0);
    // The same in the other direction: the cash of 30 stays and the card gets the remaining 70.
    typeSum(box(&dlg, "dsbCash"), "30");
    QVERIFY(click(&dlg, "tbCard"));
    QCOMPARE(box(&dlg, "dsbCard")->text(), "70.00");
    QCOMPARE(box(&dlg, "dsbCash")->value(), 30.0);
    QCOMPARE(dlg.card(), FixNumber(100, qint64(7000)));
}

void TestLedgerlyPaymentsDialog::cardAtTotal()
{
    PaymentsDialog dlg(HUNDRED, true);
    typeSum(box(&dlg, "dsbCard"), "100");
    // With the card at the full total it is the card box that is disabled. The three boxes after
    // it stay enabled but have a maximum of 0, and cash keeps its wide limit.
    QCOMPARE(enabled(&dlg), "10111");
    QCOMPARE(box(&dlg, "dsbCash")->maximum(), 9999999999.99);
    for (const char *name : {"dsbPrepay", "dsbPostpay", "dsbBarter"})
        QCOMPARE(box(&dlg, name)->maximum(), 0.0);
    QVERIFY(click(&dlg, "tbClean"));
    QCOMPARE(enabled(&dlg), "11111");
    // Clearing also gives the card its full range back, not just its enabled state.
    QCOMPARE(box(&dlg, "dsbCard")->maximum(), 100.0);
}

void TestLedgerlyPaymentsDialog::zeroTotal()
{
    PaymentsDialog dlg(FixNumber(), true);
    // A total of zero counts as covered from the start, so the dialog opens in the state that
    // withChange() reaches by typing: cash alone enabled.
    QCOMPARE(enabled(&dlg), "10000");
    QCOMPARE(label(&dlg, "lAmount")->text(), "0.00");
}

QTEST_MAIN(TestLedgerlyPaymentsDialog)
#include "tst_ledgerlypaymentsdialog.moc"
