// The receipt screen against the real daemon (the cashier daemon fixture, registered with two
// tax systems and its shift open): a fresh screen, the tax system the core insists on, receipts
// paid in cash and by card, a receipt the daemon refuses, the receipt's own fields and a
// correction receipt; offscreen, driven by QTest, each tab grabbed.

#include "client/tests/support/clienttestsupport.h"
#include "data/incomingreg.h"
#include "handlers/approothandler.h"
#include "handlers/receipthandler.h"
#include "models/cardpaymentsinfomodel.h"
#include "models/receiptmodel.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/processedlines.h"
#include "support/receiptscreen.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "utils/fixnumber.h"
#include "utils/runtimeuisettings.h"
#include "widgets/receiptwidget.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

using ledgerlytest::chooseRow;
using ledgerlytest::typeNumber;

using ledgerlytest::CashierDaemon;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::processedCount;

constexpr int WAIT_MS = 60000;
constexpr int RECEIPT = 8214;
constexpr int CORRECTION = 8215;
const QString SU_NAME = QStringLiteral("СИС. АДМИН");
const QString TITLE = QStringLiteral("Формирование чека");
const QString CASH_QUESTION = QStringLiteral("Чек будет погашен наличными без сдачи. Продолжить?");
const QString CARD_QUESTION = QStringLiteral("Чек будет погашен безналичными");
const QString TAX_MESSAGE =
    QStringLiteral("Указана неправильная система налогообложения (тег 1055)");
// A marking code of 89 characters as a scanner types it (no separators), ended by Enter.
const QString SCAN = QStringLiteral("010460043993125621JgXJ5.TabcdEFGH123491EE0692"
                                    "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg=");

void setRemembered(int tax)
{
    RuntimeUiSettings(nullptr).setValue(QStringLiteral("UI_RUNTIME"), QStringLiteral("lastTaxSys"),
                                        tax);
}

using Screen = ledgerlytest::ReceiptScreen;

} // namespace

class TestLedgerlyReceiptWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void freshScreen_data();
    void freshScreen();
    void typeItemsWhole_data();
    void typeItemsWhole();
    void taxNotChosen();
    void cashReceipt();
    void cashUnderRussianLocale();
    void returnByCard();
    void paymentsSplit_data();
    void paymentsSplit();
    void editAndRemovePosition();
    void labledPositions();
    void firstKeys_data();
    void firstKeys();
    void scans_data();
    void scans();
    void refusedWhileShiftClosed();
    void buyer_data();
    void buyer();
    void contactKinds();
    void operationalParam();
    void correction();
    void followsReRegistration();
    void noSecret();

    void cleanupTestCase();

private:
    QString log() { return daemon_.fx().daemonLog(); }
    // The body of the last request to the route that the daemon logged: its access record
    // holds the URL, the headers, then the body and the answer on lines of their own.
    QJsonObject lastReceiptBody(const QString &route)
    {
        const QStringList records =
            clienttest::accessRecords(log(), QStringLiteral("/") + route, QStringLiteral("raw=1"),
                                      QStringLiteral("externalid"));
        const QStringList lines = records.value(records.size() - 1).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.trimmed().startsWith(QLatin1String("{\"document\"")))
                return QJsonDocument::fromJson(line.trimmed().toUtf8())
                    .object()
                    .value(QStringLiteral("document"))
                    .toObject();
        }
        return {};
    }

    CashierDaemon daemon_;
};

void TestLedgerlyReceiptWidget::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    QVERIFY2(daemon_.start(), qPrintable(daemon_.error()));
    QVERIFY2(daemon_.registrate(), qPrintable(daemon_.error()));
    QVERIFY2(daemon_.openCycle(), qPrintable(daemon_.error()));
    QVERIFY2(daemon_.loginSu(), qPrintable(daemon_.error()));
}

void TestLedgerlyReceiptWidget::init()
{
    QLocale::setDefault(QLocale::c());
    setRemembered(0);
    daemon_.fx().clearEmulatorFaults();
}

void TestLedgerlyReceiptWidget::cleanupTestCase()
{
    SessionWrapper::setCashier(Cashier());
    LoggerManager::releaseLog();
}

void TestLedgerlyReceiptWidget::freshScreen_data()
{
    QTest::addColumn<bool>("correction");
    QTest::newRow("receipt") << false;
    QTest::newRow("correction") << true;
}

// A fresh screen settles on "Приход" (type 1) with su as the cashier and a zero total.
void TestLedgerlyReceiptWidget::freshScreen()
{
    QFETCH(bool, correction);
    Screen screen(correction);
    QCOMPARE(screen.child<QComboBox>("cbReceiptType")->currentText(), QStringLiteral("Приход"));
    QCOMPARE(int(screen.model->receiptType()), 1);
    QCOMPARE(screen.text("leCashier"), SU_NAME);
    QCOMPARE(screen.text("leAmount"), QStringLiteral("0.00"));
    QCOMPARE(screen.child<QGroupBox>("gbCorrectionReason")->isVisibleTo(&screen.widget),
             correction);
    QCOMPARE(screen.widget.isCorrection(), correction);
    // Two tax systems registered, none remembered: none chosen.
    QCOMPARE(screen.child<QComboBox>("cbTax")->count(), 2);
    QCOMPARE(screen.child<QComboBox>("cbTax")->currentIndex(), -1);
    QCOMPARE(screen.child<QComboBox>("cbBuyerPhone")->currentIndex(), 2);
}

void TestLedgerlyReceiptWidget::typeItemsWhole_data()
{
    QTest::addColumn<qreal>("points");
    for (const qreal points : {9.0, 12.0, 15.5, 16.0})
        QTest::addRow("%g pt", points) << points;
}

// Whatever the font's size, the type box shows each of its items whole: as wide as its hint and
// as each item's text is drawn.
void TestLedgerlyReceiptWidget::typeItemsWhole()
{
    QFETCH(qreal, points);
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    const auto restore = qScopeGuard([&before]() { QApplication::setFont(before); });
    Screen screen(false);
    QVERIFY(QTest::qWaitForWindowExposed(&screen.widget));
    auto *type = screen.child<QComboBox>("cbReceiptType");
    type->setCurrentIndex(1);
    QCOMPARE(type->font().pointSizeF(), points);
    QVERIFY(type->width() >= type->sizeHint().width());
    const QStringList cut = ledgerlytest::clippedItems(type);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    QVERIFY(ledgerlytest::shot(type, QStringLiteral("type-%1pt").arg(points)));
}

// No tax system chosen: the core's refusal in the screen's box, nothing sent, the position kept.
void TestLedgerlyReceiptWidget::taxNotChosen()
{
    Screen screen(false);
    QVERIFY(screen.addBread());
    const int before = processedCount(log(), RECEIPT);
    ModalAnswerer answerer;
    answerer.press(QMessageBox::Yes);
    answerer.press(QMessageBox::Ok);
    QVERIFY(screen.closeWith("tbPayByCash", answerer));
    QCOMPARE(answerer.boxes().size(), 2);
    QCOMPARE(answerer.boxes().at(1).title, TITLE);
    QCOMPARE(answerer.boxes().at(1).text, TAX_MESSAGE);
    QTest::qWait(300);
    QCOMPARE(processedCount(log(), RECEIPT), before);
    QCOMPARE(screen.model->rowCount(), 1);
    QCOMPARE(screen.text("leAmount"), QStringLiteral("100.00"));
    QVERIFY(screen.widget.isEnabled());
}

// A cash receipt: No sends nothing; Yes disables the screen until the answer, the register
// makes one document, the archive holds it once, and the screen starts again empty.
void TestLedgerlyReceiptWidget::cashReceipt()
{
    Screen screen(false);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    QCOMPARE(screen.text("leAmount"), QStringLiteral("100.00"));
    const int before = processedCount(log(), RECEIPT, 0);
    const int sentBefore = processedCount(log(), RECEIPT);
    const int journalBefore = int(daemon_.fx().journal().size());

    ModalAnswerer no;
    no.press(QMessageBox::No);
    QVERIFY(screen.closeWith("tbPayByCash", no));
    QCOMPARE(no.boxes().size(), 1);
    QCOMPARE(no.boxes().first().title, TITLE);
    QCOMPARE(no.boxes().first().text, CASH_QUESTION);
    QTest::qWait(300);
    QCOMPARE(processedCount(log(), RECEIPT), sentBefore);
    QCOMPARE(screen.model->cash(), 0.0);

    // Each tab grabbed, the card payments with a row of their own; a removal takes the
    // selected row only.
    auto *payments = screen.child<QTableView>("tvCardPayments");
    screen.click("tbAddCardPayment");
    screen.click("tbRemoveCardPayment");
    QCOMPARE(payments->model()->rowCount(), 1);
    for (int tab = 0; tab < 4; ++tab) {
        screen.child<QTabWidget>("tabWidget")->setCurrentIndex(tab);
        QVERIFY(ledgerlytest::shot(&screen.widget, QStringLiteral("receipt-tab%1").arg(tab)));
    }
    payments->selectRow(0);
    screen.click("tbRemoveCardPayment");
    QCOMPARE(payments->model()->rowCount(), 0);
    screen.child<QTabWidget>("tabWidget")->setCurrentIndex(0);

    ModalAnswerer yes;
    yes.press(QMessageBox::Yes);
    QVERIFY(screen.closeWith("tbPayByCash", yes));
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QVERIFY(screen.disabledWhileBusy);
    QCOMPARE(yes.boxes().size(), 1);
    QCOMPARE(processedCount(log(), RECEIPT, 0), before + 1);
    const QStringList journal = daemon_.fx().journal().mid(journalBefore);
    const int open = int(journal.indexOf(QRegularExpression(".* in frame code=0x0015 .*")));
    const int close = int(journal.indexOf(QRegularExpression(".* in frame code=0x0016 .*")));
    QVERIFY2(open >= 0 && close > open, qPrintable(journal.join('\n')));

    const int number = screen.documents.first().value(QStringLiteral("docNumber")).toInt();
    QVERIFY(number > 0);
    const QString db = testsupport::sampleRegistration().regNumber() + QStringLiteral(".db");
    const QList<QVariantList> rows = daemon_.fx().sqlRows(
        db, QStringLiteral("select count(*) from documents where fd = %1").arg(number));
    QVERIFY2(!rows.isEmpty(), qPrintable(daemon_.fx().error()));
    QCOMPARE(rows.first().value(0).toLongLong(), 1);

    // Started again: the same type, no positions, a zero total.
    QCOMPARE(screen.model->rowCount(), 0);
    QCOMPARE(int(screen.model->receiptType()), 1);
    QCOMPARE(screen.child<QComboBox>("cbReceiptType")->currentText(), QStringLiteral("Приход"));
    QCOMPARE(screen.text("leAmount"), QStringLiteral("0.00"));
    QCOMPARE(screen.text("leCashier"), SU_NAME);
}

// Under ru_RU the total reads with a comma, and the daemon still gets the whole sum in cash.
void TestLedgerlyReceiptWidget::cashUnderRussianLocale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Screen screen(false);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    QCOMPARE(screen.text("leAmount"), QStringLiteral("100,00"));
    ModalAnswerer yes;
    yes.press(QMessageBox::Yes);
    QVERIFY(screen.closeWith("tbPayByCash", yes));
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    // The request's sums are texts in the locale's form, which the daemon reads either way.
    const QJsonObject sent = lastReceiptBody(QStringLiteral("receipt.json"));
    QCOMPARE(sent.value(QStringLiteral("cash")).toString(), QStringLiteral("100,00"));
    // The document's sums are amounts with their multiplier.
    QCOMPARE(FixNumber(screen.documents.first().value(QStringLiteral("cash")).toMap()),
             FixNumber(100, qint64(10000)));
}

// A return paid by card: the card question, then the next receipt starts as a return, empty.
void TestLedgerlyReceiptWidget::returnByCard()
{
    Screen screen(false);
    screen.child<QComboBox>("cbReceiptType")->setCurrentIndex(1);
    QCOMPARE(int(screen.model->receiptType()), 2);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    ModalAnswerer yes;
    yes.press(QMessageBox::Yes);
    QVERIFY(screen.closeWith("tbPayByCard", yes));
    QCOMPARE(yes.boxes().first().text, CARD_QUESTION);
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    const QJsonObject sent = lastReceiptBody(QStringLiteral("receipt.json"));
    QCOMPARE(sent.value(QStringLiteral("card")).toVariant().toString(), QStringLiteral("100.00"));
    QCOMPARE(int(screen.model->receiptType()), 2);
    QCOMPARE(screen.child<QComboBox>("cbReceiptType")->currentText(),
             QStringLiteral("Возврат прихода"));
    QCOMPARE(screen.model->rowCount(), 0);
}

void TestLedgerlyReceiptWidget::paymentsSplit_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("made");
    // The receipt type's row; the dialog's title names the type.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::newRow("cash 30, card 70")
        << QStringLiteral("70") << true << 0 << QStringLiteral("Оплата: Приход");
    QTest::newRow("return, cash 30 alone")
        << QString() << false << 1 << QStringLiteral("Оплата: Возврат прихода");
}

// Closed through the payments dialog: a split reaches the document; a short one is refused by
// the receipt's check, nothing is sent, and the model keeps the sums.
void TestLedgerlyReceiptWidget::paymentsSplit()
{
    QFETCH(QString, card);
    QFETCH(bool, made);
    QFETCH(int, type);
    QFETCH(QString, title);
    Screen screen(false);
    screen.child<QComboBox>("cbReceiptType")->setCurrentIndex(type);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    const int before = processedCount(log(), RECEIPT);
    ModalAnswerer answerer;
    QString shownTitle;
    answerer.run([card, &shownTitle](QWidget *dialog) {
        shownTitle = dialog->windowTitle();
        LEDGERLY_HAS_CHILDREN(QDoubleSpinBox, dialog, {"dsbCash", "dsbCard"});
        QVERIFY(dialog->findChild<QDialogButtonBox *>());
        typeNumber(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("dsbCash")),
                   QStringLiteral("30"));
        if (!card.isEmpty())
            typeNumber(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("dsbCard")), card);
        QVERIFY(ledgerlytest::shot(dialog, card.isEmpty() ? "payments-short" : "payments-split"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    if (!made)
        answerer.press(QMessageBox::Ok);
    QVERIFY(screen.closeWith("tbCloseReceipt", answerer));
    QCOMPARE(shownTitle, title);
    if (made) {
        QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
        const QVariantMap document = screen.documents.first();
        QCOMPARE(FixNumber(document.value(QStringLiteral("cash")).toMap()),
                 FixNumber(100, qint64(3000)));
        QCOMPARE(FixNumber(document.value(QStringLiteral("card")).toMap()),
                 FixNumber(100, qint64(7000)));
        QVERIFY(answerer.boxes().isEmpty());
        return;
    }
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, TITLE);
    QCOMPARE(answerer.boxes().first().text,
             QStringLiteral("Сумма оплат по чеку меньше суммы чека"));
    QTest::qWait(300);
    QCOMPARE(processedCount(log(), RECEIPT), before);
    QCOMPARE(screen.model->cash(), 30.0);
    QCOMPARE(screen.model->rowCount(), 1);
}

// A double click edits the row in place; removing the last row leaves the zero total.
void TestLedgerlyReceiptWidget::editAndRemovePosition()
{
    Screen screen(false);
    QVERIFY(screen.addBread());
    auto *table = screen.child<QTableView>("tvOperations");
    const QRect rect = table->visualRect(screen.model->index(0, 1));
    ModalAnswerer answerer;
    QString title;
    answerer.run([&title](QWidget *dialog) {
        title = dialog->windowTitle();
        LEDGERLY_HAS_CHILDREN(QDoubleSpinBox, dialog, {"dsbPrice"});
        LEDGERLY_HAS_CHILDREN(QPushButton, dialog, {"pbSave"});
        typeNumber(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("dsbPrice")),
                   QStringLiteral("250"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbSave")),
                          Qt::LeftButton);
    });
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(answerer.waitDone(WAIT_MS));
    QCOMPARE(title, QStringLiteral("Добавление позиции в чек"));
    QCOMPARE(screen.model->rowCount(), 1);
    QCOMPARE(screen.text("leAmount"), QStringLiteral("250.00"));

    table->selectRow(0);
    screen.click("tbRemoveOperation");
    QCOMPARE(screen.model->rowCount(), 0);
    QCOMPARE(screen.text("leAmount"), QStringLiteral("0.00"));
    // Nothing current: nothing happens.
    screen.click("tbRemoveOperation");
    QCOMPARE(screen.model->rowCount(), 0);
}

// Marked positions go to the labelled dialog: the add button's, and a double click on a marked
// row; cancelled, the receipt is not touched.
void TestLedgerlyReceiptWidget::labledPositions()
{
    Screen screen(false);
    QVERIFY(screen.addBread());
    screen.model->addLabledOperation(-1, QVariantMap{{"name", QStringLiteral("Обувь")},
                                                     {"price", "500.00"},
                                                     {"quantity", "1"},
                                                     {"vatRate", 1},
                                                     {"type", 1},
                                                     {"paymentType", 4}});
    QCOMPARE(screen.model->rowCount(), 2);
    const QString total = screen.text("leAmount");
    QStringList opened;
    ModalAnswerer answerer;
    for (int i = 0; i < 3; ++i) {
        answerer.run([&opened](QWidget *dialog) {
            opened << QString::fromLatin1(dialog->metaObject()->className());
            qobject_cast<QDialog *>(dialog)->reject();
        });
    }
    QMetaObject::invokeMethod(&screen.widget, "on_tbAddLabledOperation_released");
    auto *table = screen.child<QTableView>("tvOperations");
    for (int row : {1, 0}) {
        const QRect rect = table->visualRect(screen.model->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QVERIFY(answerer.waitDone(WAIT_MS));
    QCOMPARE(opened, QStringList({"LabledReceiptOperationDialog", "LabledReceiptOperationDialog",
                                  "ReceiptOperationDialog"}));
    QCOMPARE(screen.model->rowCount(), 2);
    QCOMPARE(screen.text("leAmount"), total);
}

void TestLedgerlyReceiptWidget::firstKeys_data()
{
    // The dialog the button opens, the fields the keys reach in order (Tab between them), the
    // keys typed into each, whether Enter ends them (a scanner's does) and what each shows.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("position: the type, Tab, the name, Tab")
        << "tbAddOperation" << QStringList{"cbType", "leName", "cbPayType"}
        << QStringList{"УСЛУГА", "Хлеб", ""} << false
        << QStringList{"УСЛУГА", "Хлеб", "ПОЛНЫЙ РАСЧЕТ"};
    QTest::newRow("marked goods: a scan and Enter")
        << "tbAddLabledOperation" << QStringList{"leBarcode"} << QStringList{SCAN} << true
        << QStringList{SCAN};
}

// Each position dialog opens with the keys in its first field: keys typed at once, at a
// scanner's pace, land there whole, and Tab goes on in the form's order. The keys go to the
// dialog's window, which hands them to its focus, as a keyboard's or a scanner's do.
void TestLedgerlyReceiptWidget::firstKeys()
{
    QFETCH(QString, button);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, keys);
    QFETCH(bool, enter);
    QFETCH(QStringList, shown);
    QCOMPARE(SCAN.size(), 89);
    // The register registered for marked goods, as the shared status says.
    const CashboxStatus loaded = CashboxStatusWrapper::status();
    const auto restore = qScopeGuard([&loaded]() { CashboxStatusWrapper::setStatus(loaded); });
    CashboxStatus marked = loaded;
    RegData reg = marked.regData();
    reg.setExtFlags(0x100);
    marked.setRegData(reg);
    CashboxStatusWrapper::setStatus(marked);
    Screen screen(false);
    QStringList focused;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.run([&](QWidget *dialog) {
        QWindow *window = dialog->windowHandle();
        for (int i = 0; i < keys.size(); ++i) {
            if (i > 0)
                QTest::keyClick(window, Qt::Key_Tab);
            QWidget *focus = dialog->focusWidget();
            focused << (focus ? focus->objectName() : QString());
            ledgerlytest::typeText(window, keys.at(i));
            if (enter && i == keys.size() - 1)
                QTest::keyClick(window, Qt::Key_Return);
            if (auto *edit = qobject_cast<QLineEdit *>(focus))
                texts << edit->text();
            else if (auto *box = qobject_cast<QComboBox *>(focus))
                texts << box->currentText();
        }
        QVERIFY2(dialog->isVisible(), "the keys closed the dialog");
        QVERIFY(ledgerlytest::shot(dialog, QStringLiteral("first-keys-%1").arg(button)));
        qobject_cast<QDialog *>(dialog)->reject();
    });
    screen.click(button.toLatin1().constData());
    QVERIFY(answerer.waitDone(WAIT_MS));
    QCOMPARE(focused, fields);
    QCOMPARE(texts, shown);
    QCOMPARE(screen.model->rowCount(), 0);
}

void TestLedgerlyReceiptWidget::scans_data()
{
    // Where the keys are when the scan comes: "dialog" the position dialog as it opens, the
    // others the receipt screen: "add" its "+", "table" its empty item table clicked into,
    // "rows" a row of its item table clicked on, "escape" the empty item table after the
    // position dialog opened by a click on "+" was closed with Escape.
    QTest::addColumn<QString>("keys");
    QTest::newRow("into the position dialog as it opens") << "dialog";
    QTest::newRow("onto the receipt screen's +") << "add";
    QTest::newRow("onto the empty item table") << "table";
    QTest::newRow("onto the item table with rows") << "rows";
    QTest::newRow("onto the item table after Escape") << "escape";
}

// A scanner's EAN-13 and Enter, typed at once into the window that has the keys: the position
// dialog as it opens (its keys on the type box), or the receipt screen (its keys on "+" or on
// the item table, which takes no text), which opens the dialog for it. Either way the code is
// in the dialog's barcode field, parsed, without a box, nothing saved, the type box untouched;
// the position typed by hand after it joins the receipt with the code.
void TestLedgerlyReceiptWidget::scans()
{
    QFETCH(QString, keys);
    const QString ean13 = QStringLiteral("4006381333931");
    Screen screen(false);
    QVERIFY(QTest::qWaitForWindowExposed(&screen.widget));
    QCOMPARE(screen.widget.focusWidget(), screen.child<QToolButton>("tbAddOperation"));
    auto *table = screen.child<QTableView>("tvOperations");
    QVERIFY(table);
    if (keys == QLatin1String("rows")) {
        QVERIFY(screen.addBread());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(screen.model->index(0, 0)).center());
        QCOMPARE(table->currentIndex().row(), 0);
    } else if (keys == QLatin1String("table") || keys == QLatin1String("escape")) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->viewport()->rect().center());
    }
    if (keys == QLatin1String("escape")) {
        ModalAnswerer closer;
        closer.run([](QWidget *dialog) {
            QCOMPARE(dialog->metaObject()->className(), "ReceiptOperationDialog");
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        });
        screen.click("tbAddOperation");
        QVERIFY(closer.waitDone(WAIT_MS));
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }
    if (keys != QLatin1String("dialog") && keys != QLatin1String("add"))
        QCOMPARE(screen.widget.focusWidget(), table);
    const int rows = screen.model->rowCount();
    QString barcode;
    QString label;
    QString focus;
    int type = -2;
    bool open = false;
    ModalAnswerer answerer;
    answerer.run([&](QWidget *dialog) {
        QCOMPARE(dialog->metaObject()->className(), "ReceiptOperationDialog");
        if (keys == QLatin1String("dialog")) {
            ledgerlytest::typeText(dialog->windowHandle(), ean13);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        }
        LEDGERLY_CHILD(field, QLineEdit, dialog, "leBarcode");
        LEDGERLY_CHILD(shown, QLabel, dialog, "lBarcode");
        LEDGERLY_CHILD(kind, QComboBox, dialog, "cbType");
        barcode = field->text();
        label = shown->text();
        type = kind->currentIndex();
        open = dialog->isVisible();
        focus = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        QVERIFY(ledgerlytest::shot(dialog, keys == QLatin1String("dialog")
                                               ? QStringLiteral("scan-at-open")
                                               : QStringLiteral("scan-from-screen-") + keys));
        Screen::fillPosition(dialog, QStringLiteral("50"));
    });
    if (keys == QLatin1String("dialog")) {
        screen.click("tbAddOperation");
    } else {
        ledgerlytest::typeText(screen.widget.windowHandle(), ean13);
        QTest::keyClick(screen.widget.windowHandle(), Qt::Key_Return);
    }
    QVERIFY(answerer.waitDone(WAIT_MS));
    QVERIFY(answerer.boxes().isEmpty());
    QVERIFY(open);
    QCOMPARE(barcode, ean13);
    QCOMPARE(label, "КТ EAN-13\n" + ean13);
    QCOMPARE(focus, QStringLiteral("leBarcode"));
    QCOMPARE(type, -1);
    QCOMPARE(screen.model->rowCount(), rows + 1);
    const auto position = screen.model->operation(rows);
    QVERIFY(position && position->productCode());
    QCOMPARE(position->productCode()->data(), ean13);
}

// The shift closed from outside: the daemon's refusal in the box, the screen enabled again with
// its position and sums.
void TestLedgerlyReceiptWidget::refusedWhileShiftClosed()
{
    QVERIFY2(daemon_.closeCycle(), qPrintable(daemon_.error()));
    Screen screen(false);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    const int before = processedCount(log(), RECEIPT, 25);
    ModalAnswerer answerer;
    answerer.press(QMessageBox::Yes);
    answerer.press(QMessageBox::Ok);
    QVERIFY(screen.closeWith("tbPayByCash", answerer));
    QVERIFY(screen.idle());
    QCOMPARE(answerer.boxes().size(), 2);
    QCOMPARE(answerer.boxes().at(1).title, TITLE);
    QCOMPARE(answerer.boxes().at(1).text, QStringLiteral("Смена закрыта"));
    QCOMPARE(processedCount(log(), RECEIPT, 25), before + 1);
    QVERIFY(screen.documents.isEmpty());
    QCOMPARE(screen.model->rowCount(), 1);
    QCOMPARE(screen.model->cash(), 100.0);
    QCOMPARE(screen.text("leAmount"), QStringLiteral("100.00"));
    QVERIFY2(daemon_.openCycle(), qPrintable(daemon_.error()));
}

void TestLedgerlyReceiptWidget::buyer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("carried");
    QTest::newRow("name and INN") << QStringLiteral("Покупатель ООО") << true;
    QTest::newRow("no name") << QString() << false;
}

// The buyer tab reaches the receipt when it names the buyer.
void TestLedgerlyReceiptWidget::buyer()
{
    QFETCH(QString, name);
    QFETCH(bool, carried);
    Screen screen(false);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    screen.child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    ledgerlytest::typeText(screen.child<QLineEdit>("leBuyerName"), name);
    ledgerlytest::typeText(screen.child<QLineEdit>("leBuyerInn"), QStringLiteral("7708123450"));
    ModalAnswerer yes;
    yes.press(QMessageBox::Yes);
    QVERIFY(screen.closeWith("tbPayByCash", yes));
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    const QJsonObject sent = lastReceiptBody(QStringLiteral("receipt.json"));
    const QJsonObject buyer = sent.value(QStringLiteral("buyerInfo")).toObject();
    QCOMPARE(!buyer.isEmpty(), carried);
    if (carried) {
        QCOMPARE(buyer.value(QStringLiteral("name")).toString(), name);
        QCOMPARE(buyer.value(QStringLiteral("inn")).toString(), QStringLiteral("7708123450"));
    }
}

// The contact kind: e-mail, phone, then NONE leave the field disabled with "NONE"; a stored
// contact reloads as its kind.
void TestLedgerlyReceiptWidget::contactKinds()
{
    Screen screen(false);
    auto *kind = screen.child<QComboBox>("cbBuyerPhone");
    auto *contact = screen.child<QLineEdit>("leBuyerPhone");
    kind->setCurrentIndex(1);
    QVERIFY(contact->isEnabled());
    QVERIFY(contact->inputMask().isEmpty());
    kind->setCurrentIndex(0);
    QCOMPARE(contact->inputMask(), QStringLiteral("+000000000000000000"));
    kind->setCurrentIndex(2);
    QVERIFY(!contact->isEnabled());
    QCOMPARE(contact->text(), QStringLiteral("NONE"));

    const QList<QPair<QString, int>> stored = {
        {"none", 2}, {"NoNe", 2}, {"", 2}, {"a@b.ru", 1}, {"+79001234567", 0}};
    for (const auto &row : stored) {
        screen.model->setBuyerPhone(row.first);
        // A type change reloads the form from the model.
        screen.child<QComboBox>("cbReceiptType")->setCurrentIndex(2);
        screen.child<QComboBox>("cbReceiptType")->setCurrentIndex(0);
        QVERIFY2(kind->currentIndex() == row.second, qPrintable(row.first));
    }
}

// A ticked operational requisite reaches the receipt; unticked it is removed.
void TestLedgerlyReceiptWidget::operationalParam()
{
    Screen screen(false);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    auto *group = screen.child<QGroupBox>("gbOperationalParam");
    group->setChecked(true);
    screen.child<QSpinBox>("sbOperationalCode")->setValue(5);
    ledgerlytest::typeText(screen.child<QLineEdit>("leOperationalData"), QStringLiteral("данные"));
    screen.child<QDateTimeEdit>("dteOperationalDt")
        ->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 30)));
    ModalAnswerer yes;
    yes.press(QMessageBox::Yes);
    QVERIFY(screen.closeWith("tbPayByCash", yes));
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    const QJsonObject param =
        lastReceiptBody(QStringLiteral("receipt.json")).value("operationalParam").toObject();
    QCOMPARE(param.value(QStringLiteral("code")).toInt(), 5);
    QCOMPARE(param.value(QStringLiteral("data")).toString(), QStringLiteral("данные"));

    // The screen started again without it; a new one ticked and unticked sends none.
    QVERIFY(!group->isChecked());
    QVERIFY(screen.addBread());
    group->setChecked(true);
    ledgerlytest::typeText(screen.child<QLineEdit>("leOperationalData"), QStringLiteral("x"));
    group->setChecked(false);
    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    QVERIFY(screen.closeWith("tbPayByCash", again));
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 2, WAIT_MS);
    QVERIFY(!lastReceiptBody(QStringLiteral("receipt.json")).contains("operationalParam"));
}

// A correction receipt with its reason, paid in cash.
void TestLedgerlyReceiptWidget::correction()
{
    Screen screen(true);
    screen.chooseTax(0);
    QVERIFY(screen.addBread());
    screen.child<QDateEdit>("dteReasonDate")->setDate(QDate(2026, 12, 1));
    ledgerlytest::typeText(screen.child<QLineEdit>("leReasonDoc"), QStringLiteral("12-34"));
    screen.child<QCheckBox>("cbCorrectionIsIndependent")->setChecked(false);
    const int before = processedCount(log(), CORRECTION, 0);
    ModalAnswerer yes;
    yes.press(QMessageBox::Yes);
    QVERIFY(screen.closeWith("tbPayByCash", yes));
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QCOMPARE(processedCount(log(), CORRECTION, 0), before + 1);
    QVERIFY(screen.widget.isCorrection());
    QCOMPARE(screen.model->rowCount(), 0);
}

// A re-registration while the screen is open: once the shared status holds the new
// registration, the marked goods button, the tax systems (the chosen one kept where the new
// registration has it) and the automat field follow it; while a receipt is on its way they
// wait for its answer. Last but one: it leaves the register re-registered twice, its shift
// open again.
void TestLedgerlyReceiptWidget::followsReRegistration()
{
    DaemonFixture &fx = daemon_.fx();
    CashboxStatusWrapper relay(nullptr);
    QSignalSpy changed(&relay, &CashboxStatusWrapper::statusChanged);
    // The registration as the program's handlers bring the status: the status read afresh.
    const auto reRegistrate = [&](IncomingReg reg, fdf::Reasons reasons) {
        reg.setCashier(SU_NAME);
        reg.setReasons(RegReasons(reasons));
        const DaemonFixture::Reply r =
            fx.post("/api350/v1/registrate.json",
                    QJsonObject{{"document", QJsonObject::fromVariantMap(reg.toExternalMap())}});
        if (r.status != 200 || r.json().value(QStringLiteral("result")).toInt(-1) != 0)
            return QString::fromUtf8(r.body);
        changed.clear();
        AppRootHandler status(nullptr);
        status.reloadStatus();
        const QDeadlineTimer deadline(WAIT_MS);
        while (CashboxStatusWrapper::status().regData().taxes() != reg.taxes()
               && !deadline.hasExpired())
            changed.wait(200);
        return CashboxStatusWrapper::status().regData().taxes() == reg.taxes()
                   ? QString()
                   : QStringLiteral("no status with the new registration");
    };
    const auto taxNames = [](QComboBox *box) {
        QStringList names;
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    };

    Screen screen(false);
    auto *marked = screen.child<QToolButton>("tbAddLabledOperation");
    auto *taxes = screen.child<QComboBox>("cbTax");
    auto *boxId = screen.child<QLineEdit>("leBoxId");
    const QStringList sampleTaxes = {QStringLiteral("ОСН"), QStringLiteral("ПАТЕНТ")};
    QVERIFY(!marked->isEnabled());
    QCOMPARE(taxNames(taxes), sampleTaxes);
    QVERIFY(!boxId->isEnabled());
    screen.chooseTax(0);

    // Marked goods, an automat without its number, ОСН and УСН доход: registered while a
    // receipt is on its way, shown once its answer is in.
    QVERIFY2(daemon_.closeCycle(), qPrintable(daemon_.error()));
    IncomingReg automat = testsupport::sampleRegistration();
    automat.setTaxes(fdf::TaxOsn | fdf::TaxUsnIncome);
    automat.setAutoMode(true);
    automat.setExtFlags(0x100);
    emit screen.handler->showBusy(true);
    QCOMPARE(reRegistrate(automat, fdf::TaxesChange | fdf::SingleToAuto), QString());
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(!marked->isEnabled());
    QCOMPARE(taxNames(taxes), sampleTaxes);
    emit screen.handler->showBusy(false);
    QVERIFY(marked->isEnabled());
    QCOMPARE(taxNames(taxes), QStringList({QStringLiteral("ОСН"), QStringLiteral("УСН доход")}));
    QCOMPARE(taxes->currentText(), QStringLiteral("ОСН"));
    QVERIFY(boxId->isEnabled());
    QVERIFY(screen.child<QLabel>("lBoxId")->isEnabled());
    QVERIFY(ledgerlytest::shot(&screen.widget, QStringLiteral("receipt-reregistered")));

    // Back to the sample registration, the screen idle: it follows at once.
    QCOMPARE(reRegistrate(testsupport::sampleRegistration(), fdf::TaxesChange | fdf::AutoToSingle),
             QString());
    QTRY_VERIFY(!marked->isEnabled());
    QCOMPARE(taxNames(taxes), sampleTaxes);
    QCOMPARE(taxes->currentText(), QStringLiteral("ОСН"));
    QVERIFY(!boxId->isEnabled());
    QVERIFY2(daemon_.openCycle(), qPrintable(daemon_.error()));
}

void TestLedgerlyReceiptWidget::noSecret()
{
    const QStringList logs = {ledgerlytest::readAll(ledgerlytest::programLogPath()), log()};
    QCOMPARE(ledgerlytest::secretInLogs(logs, daemon_.fx().suPassword(), daemon_.fx().suPin()),
             QString());
}

QTEST_MAIN(TestLedgerlyReceiptWidget)
#include "tst_ledgerlyreceiptwidget.moc"
