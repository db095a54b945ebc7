// The plain position dialog offscreen, driven by QTest keys and clicks: a new position, one
// typed in under the C and the Russian locale, barcodes, the agent tab's refusals, editing a
// full position, and the item types a registered register allows (the cashier daemon).

#include "data/cashboxstatus.h"
#include "handlers/approothandler.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/statussupport.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/receiptoperationdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

using ledgerlytest::child;
using ledgerlytest::chooseRow;
using ledgerlytest::items;
using ledgerlytest::typeNumber;

const QString BOX_TITLE = QStringLiteral("Формирование чека");
// The ASCII group separator, which GS1 codes use to end a field of variable length. barcodes()
// also puts it in front of a plain code, where it must be dropped.
const QString GS = QString(QChar(0x1D));
// A valid EAN-13. Without the last digit, the digits in odd places add up to 20 and those in even
// places to 23; 20 + 3 * 23 = 89, so the check digit is 1.
const QString EAN13 = QStringLiteral("4006381333931");
const QString GS1_M = QStringLiteral("010460043993125621JgXJ5.T") + GS + QStringLiteral("91EE06")
                      + GS + QStringLiteral("92AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg=");
const QString MARKING_MESSAGE = QStringLiteral(
    "Отсканирован код маркировки. Воспользуйтесь интерфейсом для продажи маркированных товаров!");

// A message box raised by saving may open during this click, so a test that expects one prepares
// its ModalAnswerer before calling.
void pressSave(QDialog *dlg)
{
    QTest::mouseClick(child<QPushButton>(dlg, "pbSave"), Qt::LeftButton);
}

// The document number is built from the first argument, so prop("72", ...) gets "Д-72". Two
// properties made here differ in id, number and value but share the date.
IndustryProperty prop(const QString &fed, const QString &value)
{
    IndustryProperty p;
    p.setFedId(fed);
    p.setDocDt(QDate(2025, 3, 14));
    p.setDocNumber(QStringLiteral("Д-") + fed);
    p.setValue(value);
    return p;
}

} // namespace

// The tests share no members, but the default locale, the register status and the cashier of the
// session are global. init() restores the first two, and fromDaemon() clears the cashier itself.
class TestLedgerlyPositionDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void newPosition();
    void typedPosition_data();
    void typedPosition();
    void barcodes();
    void scanAtOpen_data();
    void scanAtOpen();
    void agentRefusal();
    void editing();
    void fromDaemon();
};

void TestLedgerlyPositionDialog::initTestCase()
{
    ledgerlytest::useProgramNames();
}

void TestLedgerlyPositionDialog::init()
{
    testsupport::useCLocale();
    // editing() and fromDaemon() leave a status with registration flags behind. With it the type
    // list would have one more entry, and newPosition() would not find its 22.
    CashboxStatusWrapper::setStatus(CashboxStatus());
}

void TestLedgerlyPositionDialog::newPosition()
{
    ReceiptOperationDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.windowTitle(), "Добавление позиции в чек");
    auto *tabs = child<QTabWidget>(&dlg, "tabWidget");
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), "Операция");
    QCOMPARE(tabs->tabText(1), "Данные агента");
    QCOMPARE(tabs->tabText(2), "Отраслевые реквизиты");
    auto *type = child<QComboBox>(&dlg, "cbType");
    // The count for a register without the excisable goods flag; fromDaemon() sees 23 with it.
    QCOMPARE(type->count(), 22);
    QCOMPARE(items(type).mid(0, 4),
             QStringList({"ТОВАР", "РАБОТА", "УСЛУГА", "ПРЕДОСТАВЛЕНИЕ РИД"}));
    // No type is preselected, and further down no VAT rate either, so the user has to choose both.
    // Payment type and unit do start with a value.
    QCOMPARE(type->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&dlg, "cbPayType")->currentText(), "ПОЛНЫЙ РАСЧЕТ");
    auto *vat = child<QComboBox>(&dlg, "cbVat");
    QCOMPARE(vat->count(), 12);
    QCOMPARE(vat->currentIndex(), -1);
    auto *unit = child<QComboBox>(&dlg, "cbUnit");
    QCOMPARE(unit->currentText(), "шт.");
    QCOMPARE(unit->itemText(unit->count() - 1), "Другая");
    QCOMPARE(child<QDoubleSpinBox>(&dlg, "dsbQuantity")->text(), "1.00000");
    QCOMPARE(child<QDoubleSpinBox>(&dlg, "dsbPrice")->value(), 0.0);
    QVERIFY(!child<QLabel>(&dlg, "lExciseTax")->isEnabled());
    // The excise field depends on the item type and opens for excisable goods, as fromDaemon()
    // shows.
    QVERIFY(!child<QDoubleSpinBox>(&dlg, "dsbExciseTax")->isEnabled());
    QVERIFY(child<QLineEdit>(&dlg, "leName")->isEnabled());
    // -1 marks a position that is not in the receipt yet; editing() passes a real index instead.
    QCOMPARE(dlg.index(), -1);

    // Saved without a type: one box, and the dialog stays as typed.
    ledgerlytest::typeText(child<QLineEdit>(&dlg, "leName"), "Молоко");
    ledgerlytest::ModalAnswerer answer;
    // The answer is prepared before the save, since the box appears while the click is being
    // handled.
    answer.press(QMessageBox::Ok);
    pressSave(&dlg);
    QVERIFY(answer.waitDone());
    QCOMPARE(answer.boxes().size(), 1);
    QCOMPARE(answer.boxes().at(0).title, BOX_TITLE);
    QCOMPARE(answer.boxes().at(0).text,
             "Реквизит 1212 (признак предмета расчета) отсутствует или содержит некорректное "
             "значение");
    QCOMPARE(answer.boxes().at(0).buttons, QStringList{"OK"});
    QVERIFY(dlg.isVisible());
    // Rejected is 0, which is also the result of a dialog that has not finished. The visibility
    // check above is what shows that it is still open.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(child<QLineEdit>(&dlg, "leName")->text(), "Молоко");
    QCOMPARE(type->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&dlg, "cbPayType")->currentText(), "ПОЛНЫЙ РАСЧЕТ");
}

void TestLedgerlyPositionDialog::typedPosition_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    // Saved with the button, or with Enter where the quantity was typed.
    QTest::addColumn<bool>("enter");
    // Price and quantity are written with the decimal sign of the row's locale. The quantity has
    // five decimals, as many as the field shows.
    QTest::newRow("C") << QLocale::c() << "45.50"
                       << "2.12346" << false;
    QTest::newRow("ru_RU, Enter") << QLocale(QLocale::Russian, QLocale::Russia) << "45,50"
                                  << "2,12346" << true;
}

void TestLedgerlyPositionDialog::typedPosition()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(bool, enter);
    // Set before the dialog is built, because its spin boxes pick up the default locale at
    // creation.
    QLocale::setDefault(locale);
    ReceiptOperationDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    chooseRow(child<QComboBox>(&dlg, "cbType"), 0);
    QCOMPARE(child<QComboBox>(&dlg, "cbType")->currentText(), "ТОВАР");
    ledgerlytest::typeText(child<QLineEdit>(&dlg, "leName"), "Хлеб");
    chooseRow(child<QComboBox>(&dlg, "cbVat"), 0);
    QCOMPARE(child<QComboBox>(&dlg, "cbVat")->currentText(), "НДС 20%");
    chooseRow(child<QComboBox>(&dlg, "cbUnit"), 2);
    QCOMPARE(child<QComboBox>(&dlg, "cbUnit")->currentText(), "кг");
    typeNumber(child<QDoubleSpinBox>(&dlg, "dsbPrice"), price);
    typeNumber(child<QDoubleSpinBox>(&dlg, "dsbQuantity"), quantity);
    // The field itself keeps all five decimals; the shortening checked further down happens on the
    // way into the operation.
    QCOMPARE(child<QDoubleSpinBox>(&dlg, "dsbQuantity")->value(), 2.12346);
    if (locale == QLocale::c())
        QVERIFY(ledgerlytest::shot(&dlg, "position_operation"));
    // No answer is prepared because no box is expected; the object is there so that an unexpected
    // one shows up in its list.
    ledgerlytest::ModalAnswerer answer;
    if (enter)
        QTest::keyClick(child<QDoubleSpinBox>(&dlg, "dsbQuantity"), Qt::Key_Return);
    else
        pressSave(&dlg);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(answer.boxes().isEmpty());
    QCOMPARE(dlg.index(), -1);

    const SimpleReceiptOperation op = dlg.operation();
    QCOMPARE(int(op.type()), 1);
    QCOMPARE(int(op.vatRate()), 1);
    // Row 2 of the unit box is the kilogram, whose code is 11: the row number is not the code.
    QCOMPARE(int(op.unit()), 11);
    QCOMPARE(op.name(), "Хлеб");
    QCOMPARE(op.price().multiplier(), 100u);
    // 45.50 at a multiplier of 100 is 4550, the same for "45.50" and "45,50".
    QCOMPARE(op.price().value(), 4550);
    QCOMPARE(op.quantity().multiplier(), 100000u);
    // The field held 2.12346 but the operation gets 212300 / 100000 = 2.12300. The multiplier has
    // room for five decimals, yet only three carry digits.
    QCOMPARE(op.quantity().value(), 212300);
    CoreApiConst::ErrorCode code;
    QString message;
    // isValid() gives its reason back through the two arguments, so a failure here prints the
    // message.
    QVERIFY2(op.isValid(code, message), qPrintable(message));
}

void TestLedgerlyPositionDialog::barcodes()
{
    ReceiptOperationDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *barcode = child<QLineEdit>(&dlg, "leBarcode");
    auto *label = child<QLabel>(&dlg, "lBarcode");
    ledgerlytest::ModalAnswerer answer;

    // Key by key: every partial text is a plain code, no box.
    QTest::keyClicks(barcode, EAN13);
    // The label shows the kind of code, a line break and then the code.
    QCOMPARE(label->text(), "КТ EAN-13\n" + EAN13);
    // Type, name, VAT and price are filled in now because the save at the end of this test needs a
    // complete position.
    chooseRow(child<QComboBox>(&dlg, "cbType"), 1);
    ledgerlytest::typeText(child<QLineEdit>(&dlg, "leName"), "Гвозди");
    chooseRow(child<QComboBox>(&dlg, "cbVat"), 5);
    typeNumber(child<QDoubleSpinBox>(&dlg, "dsbPrice"), "3");
    QCOMPARE(dlg.operation().productCode()->type(), 1302);
    QCOMPARE(dlg.operation().productCode()->data(), EAN13);

    // A marking code: one box, the empty code shown, the product code kept.
    answer.press(QMessageBox::Ok);
    // setText() delivers the whole code in one change, so the field is parsed once and one box
    // appears.
    barcode->setText(GS1_M);
    QVERIFY(answer.waitDone());
    QCOMPARE(answer.boxes().size(), 1);
    QCOMPARE(answer.boxes().at(0).title, BOX_TITLE);
    QCOMPARE(answer.boxes().at(0).text, MARKING_MESSAGE);
    QCOMPARE(label->text(), "КТ Н\n");
    // The label and the operation part ways here: the label shows the empty code, while the
    // operation keeps the last accepted one.
    QCOMPARE(dlg.operation().productCode()->data(), EAN13);

    // A scanner's GS and line end are dropped.
    barcode->setText(GS + EAN13 + "\r\n");
    QCOMPARE(label->text(), "КТ EAN-13\n" + EAN13);
    QTest::keyClick(barcode, Qt::Key_Return);
    // Enter must not parse the field into something else or clear it, so the label is checked once
    // more.
    QCOMPARE(label->text(), "КТ EAN-13\n" + EAN13);
    // The scanner's Enter closes nothing: the position is still being typed.
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);

    // The emptied field: the empty code, which the saved item leaves out.
    barcode->selectAll();
    QTest::keyClick(barcode, Qt::Key_Backspace);
    // The same label as after the marking code, but this time the operation loses its code as
    // well, as the saved map shows.
    QCOMPARE(label->text(), "КТ Н\n");
    pressSave(&dlg);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(!dlg.operation().toMap().contains("productCode"));
    // Still the one box from the marking code: neither the scanner's characters nor the emptied
    // field nor the save raised another.
    QCOMPARE(answer.boxes().size(), 1);
}

void TestLedgerlyPositionDialog::scanAtOpen_data()
{
    // Where the scanner's keys are delivered: to the dialog's window (its focus, the type box,
    // as the dialog opens), straight to a combo box, or to the save button.
    QTest::addColumn<QString>("target");
    // An empty target is the sign for scanAtOpen() to send the keys to the window instead of to a
    // named widget.
    QTest::newRow("window") << "";
    QTest::newRow("type box") << "cbType";
    QTest::newRow("VAT box") << "cbVat";
    QTest::newRow("save button") << "pbSave";
}

// A scanner's EAN-13 and Enter typed at once into the dialog as it opens land in the barcode
// field, parsed there: no combo box takes them, and Enter saves nothing. The position typed by
// hand after it, in the form's order, is saved with the code.
void TestLedgerlyPositionDialog::scanAtOpen()
{
    QFETCH(QString, target);
    ReceiptOperationDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *type = child<QComboBox>(&dlg, "cbType");
    auto *barcode = child<QLineEdit>(&dlg, "leBarcode");
    // The type box has the focus at the start. A combo box uses typed keys to search its rows, so
    // without redirection the digits of a scan could end up there.
    QCOMPARE(dlg.focusWidget(), type);
    ledgerlytest::ModalAnswerer answer;
    if (target.isEmpty()) {
        // Keys sent to the window handle travel Qt's normal way to the focused widget, as a real
        // scanner's would. The other branch hands them straight to one widget, whatever has the
        // focus.
        ledgerlytest::typeText(dlg.windowHandle(), EAN13);
        QTest::keyClick(dlg.windowHandle(), Qt::Key_Return);
    } else {
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // for the duration of the call.
        auto *to = child<QWidget>(&dlg, target.toLatin1().constData());
        QTest::keyClicks(to, EAN13);
        QTest::keyClick(to, Qt::Key_Return);
    }
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), 0);
    QVERIFY(answer.boxes().isEmpty());
    // The full text matters: the first key, which caused the jump to this field, must not be lost
    // or doubled.
    QCOMPARE(barcode->text(), EAN13);
    QCOMPARE(child<QLabel>(&dlg, "lBarcode")->text(), "КТ EAN-13\n" + EAN13);
    // The focus has moved along with the scan, so further keys go to the barcode field directly.
    QCOMPARE(dlg.focusWidget(), barcode);
    QCOMPARE(type->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&dlg, "cbVat")->currentIndex(), -1);
    // The code is in the operation before any save, whereas the name and the VAT rate arrive there
    // on saving.
    QCOMPARE(dlg.operation().productCode()->data(), EAN13);
    if (target.isEmpty())
        QVERIFY(ledgerlytest::shot(&dlg, "position_scanned"));

    chooseRow(type, 0);
    ledgerlytest::typeText(child<QLineEdit>(&dlg, "leName"), "Хлеб");
    chooseRow(child<QComboBox>(&dlg, "cbVat"), 0);
    typeNumber(child<QDoubleSpinBox>(&dlg, "dsbPrice"), "45");
    pressSave(&dlg);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(answer.boxes().isEmpty());
    QCOMPARE(dlg.operation().name(), "Хлеб");
    // Filling in the other fields and saving must not disturb the scanned code.
    QCOMPARE(dlg.operation().productCode()->data(), EAN13);
}

void TestLedgerlyPositionDialog::agentRefusal()
{
    ReceiptOperationDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    chooseRow(child<QComboBox>(&dlg, "cbType"), 0);
    ledgerlytest::typeText(child<QLineEdit>(&dlg, "leName"), "Сахар");
    chooseRow(child<QComboBox>(&dlg, "cbVat"), 1);
    child<QTabWidget>(&dlg, "tabWidget")->setCurrentIndex(1);
    // Choosing an agent makes the supplier's INN necessary, and it is left empty here to provoke
    // the refusal.
    chooseRow(child<QComboBox>(&dlg, "cbAgentFlag"), 1);
    QCOMPARE(child<QComboBox>(&dlg, "cbAgentFlag")->currentText(), "БАНКОВСКИЙ ПЛАТЕЖНЫЙ АГЕНТ");
    ledgerlytest::ModalAnswerer answer;
    answer.press(QMessageBox::Ok);
    pressSave(&dlg);
    QVERIFY(answer.waitDone());
    QCOMPARE(answer.boxes().size(), 1);
    QCOMPARE(answer.boxes().at(0).title, BOX_TITLE);
    QCOMPARE(answer.boxes().at(0).text, "Некорректный ИНН поставщика");
    QVERIFY(dlg.isVisible());
    // Nothing of the first tab has reached the position.
    QCOMPARE(dlg.operation().name(), QString());
    // Row 1 was chosen in the VAT box, yet the operation still has 0: the agent data is checked
    // before the first tab is written, so a refused save leaves no half-filled position.
    QCOMPARE(int(dlg.operation().vatRate()), 0);
    // The field on the form keeps its text, so the user can complete the agent tab and save again.
    QCOMPARE(child<QLineEdit>(&dlg, "leName")->text(), "Сахар");
}

void TestLedgerlyPositionDialog::editing()
{
    // The same flag value with which fromDaemon() registers its register and then finds excisable
    // goods allowed. It has to be set before the dialog is built, so that type 2 is in its list.
    ledgerlytest::setRegistrationFlags(0x40);
    SimpleReceiptOperation op;
    op.setType(fdf::ReceiptOperationType(2));
    op.setPaymentType(fdf::ItemPaymentType(1));
    op.setVatRate(fdf::VatRate(2));
    op.setUnit(fdf::ItemUnit::Kilogram);
    op.setName(QStringLiteral("Вино столовое"));
    op.setPrice(FixNumber(100, qint64(59900)));
    // 2.12346, with more decimals than saving keeps, so the shortening is seen on an edited
    // position too.
    op.setQuantity(FixNumber(100000, qint64(212346)));
    op.setExciseTax(FixNumber(100, qint64(1250)));
    op.setCountryCode(QStringLiteral("643"));
    op.setDeclarationNumber(QStringLiteral("10702070/010125/0000001"));
    op.setAdditionalParam(QStringLiteral("доп"));
    op.setAgentFlag(fdf::ItemPayAgentFlag::PaySubagent);
    op.setProviderInn(QStringLiteral("1234567894"));
    op.setProviderData(ProviderData(
        QVariantMap{{"name", "ООО Винодел"}, {"phones", QStringList{"+79990000001"}}}));
    op.setAgentData(AgentData(QVariantMap{{"agentPhones", QStringList{"+79990000002"}},
                                          {"paysOperatorPhones", QStringList{"+79990000003"}}}));
    op.setIndustryProperties({prop("1", "первый"), prop("72", "второй")});

    // The index is handed in with the operation and comes back unchanged from index(), so the
    // caller knows which position to replace.
    ReceiptOperationDialog dlg(5, op);
    dlg.resize(613, 715);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.index(), 5);
    QCOMPARE(child<QComboBox>(&dlg, "cbType")->currentText(), "ПОДАКЦИЗНЫЙ ТОВАР");
    QCOMPARE(child<QComboBox>(&dlg, "cbPayType")->currentText(), "ПРЕДОПЛАТА 100%");
    QCOMPARE(child<QComboBox>(&dlg, "cbVat")->currentText(), "НДС 10%");
    QCOMPARE(child<QComboBox>(&dlg, "cbUnit")->currentText(), "кг");
    QVERIFY(child<QDoubleSpinBox>(&dlg, "dsbExciseTax")->isEnabled());
    // 1250 at a multiplier of 100 is 12.50.
    QCOMPARE(child<QDoubleSpinBox>(&dlg, "dsbExciseTax")->value(), 12.5);
    QCOMPARE(child<QComboBox>(&dlg, "cbAgentFlag")->currentText(), "ПЛАТЕЖНЫЙ СУБАГЕНТ");
    QCOMPARE(child<QLineEdit>(&dlg, "leProviderInn")->text(), "1234567894");
    QCOMPARE(child<QTableView>(&dlg, "tvIndustryProps")->model()->rowCount(), 2);
    QVERIFY(ledgerlytest::shot(&dlg, "position_edit_operation"));
    auto *tabs = child<QTabWidget>(&dlg, "tabWidget");
    // The tabs are brought to the front one after another so that each gets its own picture.
    tabs->setCurrentIndex(1);
    QVERIFY(ledgerlytest::shot(&dlg, "position_edit_agent"));
    tabs->setCurrentIndex(2);
    QVERIFY(ledgerlytest::shot(&dlg, "position_edit_industry"));

    ledgerlytest::ModalAnswerer answer;
    pressSave(&dlg);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(answer.boxes().isEmpty());
    // Saving without touching anything must return the same position. The quantity is the one
    // difference: 212346 becomes 212300.
    SimpleReceiptOperation expected = op;
    expected.setQuantity(FixNumber(100000, qint64(212300)));
    // The maps are compared first, then the objects with their own equality operator.
    QCOMPARE(dlg.operation().toMap(), expected.toMap());
    QVERIFY(dlg.operation() == expected);
}

void TestLedgerlyPositionDialog::fromDaemon()
{
    ledgerlytest::CashierDaemon daemon;
    // Each step needs the one before it: the daemon must run before the register is registered,
    // and the cashier logs in last. A failure prints the daemon's own error.
    QVERIFY2(daemon.start(), qPrintable(daemon.error()));
    QVERIFY2(daemon.registrate(0x40), qPrintable(daemon.error()));
    QVERIFY2(daemon.loginSu(), qPrintable(daemon.error()));
    // Start from an empty status, so that the excisable flag checked below must have come from the
    // daemon.
    CashboxStatusWrapper::setStatus(CashboxStatus());
    AppRootHandler root(nullptr);
    // Connected before the reload, so the first busy signal is not missed.
    QSignalSpy busy(&root, &AppRootHandler::showBusy);
    root.reloadStatus();
    // Not being busy is also the state before the reload begins. The wait therefore asks for at
    // least one signal and for the latest one to be false.
    QTRY_VERIFY_WITH_TIMEOUT(!busy.isEmpty() && !busy.last().at(0).toBool(),
                             ledgerlytest::CashierDaemon::WAIT_MS);
    QVERIFY(CashboxStatusWrapper::status().regData().extFlags().getExcisableProducts());

    // Built after the status has arrived, because the list of item types depends on it.
    ReceiptOperationDialog dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *type = child<QComboBox>(&dlg, "cbType");
    // The excisable type is put in second place, so with this flag row 1 is no longer "РАБОТА".
    QCOMPARE(items(type).mid(0, 2), QStringList({"ТОВАР", "ПОДАКЦИЗНЫЙ ТОВАР"}));
    QCOMPARE(type->count(), 23);
    chooseRow(type, 1);
    QVERIFY(child<QDoubleSpinBox>(&dlg, "dsbExciseTax")->isEnabled());
    QVERIFY(child<QLabel>(&dlg, "lExciseTax")->isEnabled());
    // Going back to plain goods must close the excise field again, not just leave it open once it
    // was enabled.
    chooseRow(type, 0);
    QVERIFY(!child<QDoubleSpinBox>(&dlg, "dsbExciseTax")->isEnabled());

    // An advance goes without a name.
    chooseRow(child<QComboBox>(&dlg, "cbPayType"), 2);
    QCOMPARE(child<QComboBox>(&dlg, "cbPayType")->currentText(), "АВАНС");
    QVERIFY(!child<QLineEdit>(&dlg, "leName")->isEnabled());
    QVERIFY(!child<QLabel>(&dlg, "lName")->isEnabled());
    chooseRow(child<QComboBox>(&dlg, "cbVat"), 5);
    typeNumber(child<QDoubleSpinBox>(&dlg, "dsbPrice"), "1000");
    ledgerlytest::ModalAnswerer answer;
    // No box is expected. Should one appear all the same, the prepared answer deals with it and
    // the empty list checked below reports it.
    answer.press(QMessageBox::Ok);
    pressSave(&dlg);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(answer.boxes().isEmpty());
    // The save is accepted without a name, which goes with the name field being disabled for an
    // advance.
    QCOMPARE(dlg.operation().name(), QString());
    // Row 2 of the payment box stands for code 3, so here too the row number is not the code.
    QCOMPARE(int(dlg.operation().paymentType()), 3);
    // The session is global and outlives this function, while the daemon it logged in to is a
    // local object, so the cashier is cleared here.
    SessionWrapper::setCashier(Cashier());
}

QTEST_MAIN(TestLedgerlyPositionDialog)
#include "tst_ledgerlypositiondialog.moc"
