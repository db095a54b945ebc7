// Positions of marked goods: the labelled position wrapper (its lists, prices, fraction and
// record), the marking-code entry and its check through the real daemon on a register
// registered for marked goods, the check flags dialog and the labelled position dialog,
// offscreen and driven by keys and clicks, each screen grabbed.

#include "client/tests/support/clienttestsupport.h"
#include "data/cashboxstatus.h"
#include "data/labelcheckresult.h"
#include "data/receiptoperation.h"
#include "models/receiptmodel.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/signallog.h"
#include "support/statussupport.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/harness/portreservation.h"
#include "tests/testsupport.h"
#include "utils/fixedmath.h"
#include "utils/productcodecreator.h"
#include "widgets/labelcheckflagsdialog.h"
#include "widgets/labledreceiptoperationdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/receiptoperationwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>

#include <memory>

using ledgerlytest::CashierDaemon;
using ledgerlytest::child;
using ledgerlytest::items;
using ledgerlytest::ModalAnswerer;

namespace {

// Upper bound for waits on the daemon. The QTRY macros return as soon as their condition holds, so
// a passing run doesn't spend this time; a failing one does.
constexpr int WAIT_MS = 30000;
// Registration bit for marked goods. With it alone the wrapper offers item types 32 and 33.
constexpr quint32 FLAGS_LABLED = 0x100;
// The marked goods bit 0x100 plus 0x40. It must keep 0x100, because the excisable types 30 and 31
// are offered in front of 32 and 33, not in their place.
constexpr quint32 FLAGS_EXCISABLE = 0x140;

const QString GS = QString(QChar(0x1D));
// A GS1 marking code with its parts 91 and 92, as a scanner delivers it, and without the
// separators, as the keyboard types it.
const QString GS1_HEAD = QStringLiteral("010460043993125621JgXJ5.T");
const QString GS1_91 = QStringLiteral("EE06");
const QString GS1_92 = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg=");
const QString GS1 =
    GS1_HEAD + GS + QStringLiteral("91") + GS1_91 + GS + QStringLiteral("92") + GS1_92;
// Parsing this text must give the same mark as GS1, separators included; codeEntry and
// markedAccepted both rely on that.
const QString GS1_TYPED = GS1_HEAD + QStringLiteral("91") + GS1_91 + QStringLiteral("92") + GS1_92;
// A short code of 29 characters.
const QString KMK = QStringLiteral("04606203098187aB%&-/:AAAB?_zQ");
// A plain product barcode. It takes the path without a check: no flags dialog, no request to the
// daemon, and a product code of type 1302 on the position.
const QString EAN13 = QStringLiteral("4006381333931");

// The window titles and messages below are compared letter by letter with what the program shows,
// so a change of wording there has to be repeated here.
const QString BOX_TITLE = QStringLiteral("Формирование чека");
const QString FLAGS_TITLE = QStringLiteral("Проверка марки");
const QString NO_CODE = QStringLiteral("Осканируйте или введите марку");
// Expected whenever the storage is scripted to answer "0100".
const QString FS_FAILED = QStringLiteral("Ошибка проверки марки в фн");
const QString NO_SERVER = QStringLiteral("Нет связи с сервером проверки КМ");
const QString BAD_CODE = QStringLiteral("Сервер ОИСМ: Некорректная марка");
// Expected when the chosen status class has no planned status to send; the wrapper then reports
// this text without asking the daemon.
const QString STATUS_2003 =
    QStringLiteral("Реквизит 2003 (планируемый статус товара) отсутствует или имеет некорректное "
                   "значение");

// The order matters: the box at position i stands for the bit 1 << i in the dialog's flags.
// cbSkipFsResult is 1 and cbSkipNetworkError is 4, so ticking both gives 5.
const QStringList FLAG_BOXES = {
    QStringLiteral("cbSkipFsResult"),      QStringLiteral("cbSkipFsWrong"),
    QStringLiteral("cbSkipNetworkError"),  QStringLiteral("cbSkipIfRequestError"),
    QStringLiteral("cbSkipIsStatusError"), QStringLiteral("cbSkipB5")};

// Takes the "code" of each row, in the order of the model. A row without a code would come out as
// 0 and so fail a comparison with the expected types.
QList<int> codes(const QVariantList &rows)
{
    QList<int> out;
    for (const QVariant &row : rows)
        out << row.toMap().value(QStringLiteral("code")).toInt();
    return out;
}

// Moves the combo box to the item by keys, as the cashier does with the arrows.
bool choose(QComboBox *box, const QString &text)
{
    // An item the box does not hold ends the attempt before any key is sent.
    const int target = box->findText(text);
    if (target < 0)
        return false;
    box->setFocus();
    // Starting with nothing chosen (-1), Down leads to row 0 and onwards. The guard ends the loop
    // after 50 keys, so a box that ignores them gives false instead of hanging the test.
    for (int guard = 0; box->currentIndex() != target && guard < 50; ++guard)
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    return box->currentIndex() == target;
}

// The window grabbed once its layout has followed the last changes.
bool shot(QWidget *window, const QString &name)
{
    // Pending layout and paint events are handled first; otherwise the picture could show the
    // state before the last change.
    QApplication::processEvents();
    return ledgerlytest::shot(window, name);
}

// Replaces the spin box's text by typing.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    // Ctrl+A selects the old text, so the first key typed replaces it. Without it the new digits
    // would be mixed with the old value.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

void toggle(QCheckBox *box)
{
    // Space flips the state rather than setting it, so callers must know how the box stands. The
    // tests call this on boxes that are still unticked.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

// The JSON of the daemon's last "LABEL REQUEST" line (an indented map over continuation
// lines), or an empty object.
QJsonObject lastLabelRequest(const QString &log)
{
    // Searches from the end, because the daemon of this test program is shared and its log holds
    // the requests of earlier tests too.
    const int at = log.lastIndexOf(QLatin1String("LABEL REQUEST"));
    if (at < 0)
        return {};
    // 13 is the length of "LABEL REQUEST", so the first piece is whatever follows the marker on
    // its own line.
    const QStringList lines = log.mid(at + 13).split(QLatin1Char('\n'));
    // The beginning of a new log entry, a bracket with a time such as [12:34:56. Lines that do not
    // begin so continue the entry before them.
    static const QRegularExpression entry(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d"));
    QString json;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && entry.match(lines.at(i)).hasMatch())
            break;
        json += lines.at(i).trimmed();
    }
    // Text that is not valid JSON gives an empty object as well, so callers see missing values
    // rather than an error.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// Counts the marking checks (command 8216) the daemon has logged as processed. By default those
// with result 0 count; an empty result counts them whatever their result. Tests take the count
// before and after an action and compare the difference, since the log keeps growing.
int processedChecks(const QString &log, const QString &result = QStringLiteral("0"))
{
    // The result may be negative, hence the optional minus sign in the captured part.
    static const QRegularExpression line(QStringLiteral("PROCESSED \\d+ / 8216/(-?\\d+)"));
    int count = 0;
    auto it = line.globalMatch(log);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (result.isEmpty() || m.captured(1) == result)
            ++count;
    }
    return count;
}

// The request's quantity, a fixed-point map of texts ("rm" the multiplier).
double quantityOf(const QJsonObject &request)
{
    // A value of "50000" with an "rm" of "100000" is 0.5. A request without a quantity gives 0/0,
    // which is not a number and equals none of the expected quantities.
    const QJsonObject fix = request.value(QStringLiteral("quantity")).toObject();
    return fix.value(QStringLiteral("value")).toString().toDouble()
           / fix.value(QStringLiteral("rm")).toString().toDouble();
}

// The boxes of a flags dialog: each ticked state, in the dialog's order.
QList<bool> ticks(QWidget *dialog)
{
    // Follows FLAG_BOXES and not the order of creation, so the result can be compared position by
    // position.
    QList<bool> out;
    for (const QString &name : FLAG_BOXES)
        out << child<QCheckBox>(dialog, name)->isChecked();
    return out;
}

// A step of the modal answerer for the flags dialog: ticks the boxes named and presses OK.
std::function<void(QWidget *)> acceptFlags(const QStringList &ticked = QStringList())
{
    // The names are captured by copy because the step runs later, when the dialog opens, long
    // after this function has returned.
    return [ticked](QWidget *dialog) {
        LEDGERLY_HAS_CHILDREN(QCheckBox, dialog, ticked);
        LEDGERLY_HAS_CHILDREN(QDialogButtonBox, dialog, {"buttonBox"});
        for (const QString &name : ticked)
            toggle(child<QCheckBox>(dialog, name));
        // Pressed last: OK closes the dialog, and a box ticked after that would not reach the
        // flags.
        child<QDialogButtonBox>(dialog, QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Ok)
            ->click();
    };
}

} // namespace

// Runs against one real daemon, started once and shared by the tests. Qt Test calls the slots in
// the order they are declared, and two things lean on it: excisableTypes hands the shared daemon
// back to the tests after it, and logsHoldNoSecret at the end looks through what the earlier tests
// have logged. Tests of the wrapper alone replace the register's status in memory; init() puts the
// daemon's own status back.
class TestLedgerlyMarked : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase and cleanupTestCase run once for the program, init and cleanup around each test
    // function and around each row of its data.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // The wrapper.
    void itemTypes_data();
    void itemTypes();
    void canSkipB5_data();
    void canSkipB5();
    void unitList();
    void priceAndPartPrice();
    void fraction();
    void excise_data();
    void excise();
    void quantityText_data();
    void quantityText();
    void setDataSignals();
    void codeEntry_data();
    void codeEntry();
    void sameCodeAgain();
    void saveRefusals();
    void checkRequest_data();
    void checkRequest();

    // The dialogs.
    void flagsDialog_data();
    void flagsDialog();
    void newDialog();
    void excisableTypes();
    void markedWithoutVerdict();
    void markedAccepted();
    void refusals_data();
    void refusals();
    void fractionMode();
    void eanCode();
    void editing();
    void closeDuringCheck();
    void logsHoldNoSecret();

private:
    // The dialog with a marked position typed in: ТМ, a name, a VAT rate, 100.00 and the code.
    void fillMarked(LabledReceiptOperationDialog &dialog, const QString &code = GS1_TYPED);
    // Save, OK in the flags dialog with nothing ticked, and the dialog ends Accepted.
    void saveAccepted(LabledReceiptOperationDialog &dialog);
    // Scripts the storage's answers to commands 0xB1 and, when b6 is not empty, 0xB6. False means
    // the emulator did not confirm a script. cleanup() removes the scripts, so each test that
    // needs a verdict has to set it itself.
    bool scriptVerdict(const QString &b1, const QString &b6 = QString());
    // Sends the daemon's marking code queries to a local port. The setting outlives the test, so
    // callers put the usual one back with a scope guard.
    bool pointLabelsAt(quint16 port);

    // A pointer, so that initTestCase can create the daemon and cleanupTestCase can end it at a
    // chosen moment, before the log is released.
    std::unique_ptr<CashierDaemon> daemon_;
    // The status of the registered shared daemon, kept as the state to which init() returns.
    CashboxStatus daemonStatus_;
};

void TestLedgerlyMarked::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    daemon_ = std::make_unique<CashierDaemon>();
    // Each step builds on the one before: a running daemon, its registration for marked goods, the
    // open cycle, the login. QVERIFY2 leaves at the first failure and prints the daemon's own
    // error.
    QVERIFY2(daemon_->start(), qPrintable(daemon_->error()));
    QVERIFY2(daemon_->registrate(FLAGS_LABLED), qPrintable(daemon_->error()));
    QVERIFY2(daemon_->openCycle(), qPrintable(daemon_->error()));
    QVERIFY2(daemon_->loginSu(), qPrintable(daemon_->error()));
    // Read after the login, so the copy describes the register as it now stands, registered and
    // with its cycle open.
    daemonStatus_ = CashboxStatusWrapper::status();
    // Without this flag the dialog would have no item type to choose, and the tests below would
    // fail far from the cause.
    QVERIFY(daemonStatus_.regData().extFlags().getLabledProducts());
}

void TestLedgerlyMarked::cleanupTestCase()
{
    // The daemon fixture is destroyed first, while the program log is still held.
    daemon_.reset();
    LoggerManager::releaseLog();
}

void TestLedgerlyMarked::init()
{
    // setRegistrationFlags() in one test would otherwise decide the item types and the skip flag
    // of the next.
    CashboxStatusWrapper::setStatus(daemonStatus_);
}

void TestLedgerlyMarked::cleanup()
{
    // A scripted verdict left behind would answer the check of a later test.
    daemon_->fx().emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("clearScript")}});
}

bool TestLedgerlyMarked::scriptVerdict(const QString &b1, const QString &b6)
{
    // The value is true just when the emulator's reply holds "ok": true; a missing field converts
    // to false.
    const auto script = [this](const QString &command, const QString &data) {
        return daemon_->fx()
            .emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("script")},
                              {QStringLiteral("command"), command},
                              {QStringLiteral("result"), 0},
                              {QStringLiteral("data"), data}})
            .value(QStringLiteral("ok"))
            .toBool();
    };
    // The answer to 0xB1 is scripted first, and if that fails 0xB6 is not tried. An empty b6
    // leaves 0xB6 unscripted.
    return script(QStringLiteral("0xB1"), b1)
           && (b6.isEmpty() || script(QStringLiteral("0xB6"), b6));
}

bool TestLedgerlyMarked::pointLabelsAt(quint16 port)
{
    // Calling saveLoopbackOfd() without a map is how the tests return to the usual settings.
    return daemon_->saveLoopbackOfd({{QStringLiteral("labelsPort"), int(port)}});
}

void TestLedgerlyMarked::fillMarked(LabledReceiptOperationDialog &dialog, const QString &code)
{
    // A QVERIFY that fails in here returns from this helper and not from the test that called it;
    // the test still counts as failed. Quantity, unit, payment type and planned state are left as
    // the dialog sets them: 1 piece, full payment, sold by the piece.
    QVERIFY(choose(child<QComboBox>(&dialog, QStringLiteral("cbType")), QStringLiteral("ТМ")));
    auto *name = child<QLineEdit>(&dialog, QStringLiteral("leName"));
    name->setFocus();
    // QTest::keyClicks passes characters as Latin-1, which has no Cyrillic letters, so the name
    // goes through typeText instead.
    ledgerlytest::typeText(name, QStringLiteral("Сыр"));
    QVERIFY(choose(child<QComboBox>(&dialog, QStringLiteral("cbVat")), QStringLiteral("НДС 20%")));
    typeInto(child<QDoubleSpinBox>(&dialog, QStringLiteral("dsbPrice")), QStringLiteral("100.00"));
    auto *barcode = child<QLineEdit>(&dialog, QStringLiteral("leBarcode"));
    barcode->setFocus();
    // No Enter follows the code. markedWithoutVerdict expects the parsed code in the label right
    // after these keys.
    QTest::keyClicks(barcode, code);
}

void TestLedgerlyMarked::saveAccepted(LabledReceiptOperationDialog &dialog)
{
    // The spy is in place before the click, so it can't miss a dialog that finishes quickly.
    QSignalSpy finished(&dialog, &QDialog::finished);
    ModalAnswerer answerer;
    // The answer is queued before Save is pressed, because the flags dialog is modal and may keep
    // the click from returning until it is closed.
    answerer.runOn<LabelCheckFlagsDialog>(acceptFlags());
    QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("pbSave")), Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    // The flags dialog closes before the check is over; the position dialog ends when the daemon's
    // verdict arrives, so its end is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // An accepted check shows no message box on the way.
    QCOMPARE(answerer.boxes().size(), 0);
}

// ---- The wrapper

void TestLedgerlyMarked::itemTypes_data()
{
    // The rows give the registration flags and the item types expected from them, codes and names
    // in the same order.
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("unregistered") << quint32(0) << QList<int>() << QStringList();
    QTest::newRow("marked goods") << FLAGS_LABLED << QList<int>{32, 33} << QStringList{"ТНМ", "ТМ"};
    QTest::newRow("excisable too")
        << FLAGS_EXCISABLE << QList<int>{30, 31, 32, 33} << QStringList{"АТНМ", "АТМ", "ТНМ", "ТМ"};
    // With the bit 0x04 added, the flags that offered four types above offer none.
    QTest::newRow("strict forms") << quint32(FLAGS_EXCISABLE | 0x04) << QList<int>()
                                  << QStringList();
}

void TestLedgerlyMarked::itemTypes()
{
    QFETCH(quint32, flags);
    QFETCH(QList<int>, types);
    QFETCH(QStringList, names);
    // Set before the wrapper is built, so that the list is made for these flags.
    ledgerlytest::setRegistrationFlags(flags);
    ReceiptOperationWrapper wrapper;
    QCOMPARE(codes(wrapper.opTypeModel()), types);
    QStringList shown;
    for (const QVariant &row : wrapper.opTypeModel())
        shown << row.toMap().value(QStringLiteral("name")).toString();
    QCOMPARE(shown, names);
    // A plain item type is in no row.
    wrapper.setData({{QStringLiteral("type"), 1}});
    // The type is kept although no row shows it: the index is -1 while opType() still gives 1.
    QCOMPARE(wrapper.opTypeIndex(), -1);
    // One past the last row, which for an empty list is row 0. Such an index is ignored and the
    // type stays 1.
    wrapper.setOpTypeIndex(int(types.size()));
    QCOMPARE(int(wrapper.opType()), 1);
    if (!types.isEmpty()) {
        // Type 33 closes both lists that have rows and is not excisable. Row 0 differs: it is 30
        // with FLAGS_EXCISABLE and 32 with FLAGS_LABLED, so isExcise() follows the flags there.
        wrapper.setOpTypeIndex(int(types.size()) - 1);
        QCOMPARE(int(wrapper.opType()), 33);
        QCOMPARE(wrapper.opTypeIndex(), int(types.size()) - 1);
        QCOMPARE(wrapper.isExcise(), false);
        wrapper.setOpTypeIndex(0);
        QCOMPARE(wrapper.isExcise(), flags == FLAGS_EXCISABLE);
    }
}

void TestLedgerlyMarked::canSkipB5_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<bool>("skip");
    // Each of the bits 0x4000, 0x8000 and 0x10000 is enough by itself; the marked goods bit
    // without them does not allow the skip.
    QTest::newRow("marked goods only") << FLAGS_LABLED << false;
    QTest::newRow("automatic register") << quint32(FLAGS_LABLED | 0x4000) << true;
    QTest::newRow("restaurant") << quint32(FLAGS_LABLED | 0x8000) << true;
    QTest::newRow("wholesale") << quint32(FLAGS_LABLED | 0x10000) << true;
}

void TestLedgerlyMarked::canSkipB5()
{
    QFETCH(quint32, flags);
    QFETCH(bool, skip);
    ledgerlytest::setRegistrationFlags(flags);
    ReceiptOperationWrapper wrapper;
    QCOMPARE(wrapper.canSkipB5(), skip);
    // The same answer through the meta-object, which fails if the property is renamed or no longer
    // declared.
    QCOMPARE(wrapper.property("canSkipB5").toBool(), skip);
}

void TestLedgerlyMarked::unitList()
{
    ReceiptOperationWrapper wrapper;
    const QVariantList units = wrapper.itemUnitModel();
    QCOMPARE(units.size(), 24);
    QCOMPARE(units.first().toMap().value("name").toString(), QStringLiteral("шт."));
    // The closing row is a unit without a name, code 255.
    QCOMPARE(units.last().toMap().value("code").toInt(), 255);
    QCOMPARE(units.last().toMap().value("name").toString(), QString());
    QCOMPARE(wrapper.vatModel().size(), 12);
    QCOMPARE(wrapper.payTypeModel().size(), 7);

    ledgerlytest::SignalLog log(&wrapper);
    wrapper.setItemUnit(2);
    // Rows are not codes: row 2 is the unit with code 11, kilograms in the dialog.
    QCOMPARE(int(wrapper.operation().unit()), 11);
    QCOMPARE(wrapper.itemUnit(), 2);
    wrapper.setItemUnit(2);
    // The repeated row 2 above is silent. Row 99 does not exist and falls back to code 0, which is
    // a change, so the log holds two pairs of signals for three calls that follow the log's
    // creation.
    wrapper.setItemUnit(99);
    QCOMPARE(int(wrapper.operation().unit()), 0);
    QCOMPARE(log.names(), QStringList({"itemUnitChanged", "hasFractialChanged", "itemUnitChanged",
                                       "hasFractialChanged"}));
    // setIndex stores the row silently.
    wrapper.setIndex(4);
    QCOMPARE(wrapper.index(), 4);
    // Still the four signals from the unit changes.
    QCOMPARE(log.events.size(), 4);
}

void TestLedgerlyMarked::priceAndPartPrice()
{
    ReceiptOperationWrapper wrapper;
    wrapper.setHasFractial(true);
    // The denominator is set before the nominator, so the fraction goes from 1/1 over 1/4 to 3/4
    // and does not pass through 3/1.
    wrapper.setDenominator(4);
    wrapper.setNominator(3);
    wrapper.setPriceStr(QStringLiteral("50.00"));
    // A price entered for the whole position leaves the part price empty.
    QCOMPARE(wrapper.priceForUnitStr(), QString());

    ledgerlytest::SignalLog log(&wrapper);
    wrapper.setPriceForUnitStr(QStringLiteral("100.00"));
    QCOMPARE(wrapper.priceForUnitStr(), QStringLiteral("100.00"));
    // The price follows from the part price and the fraction.
    QCOMPARE(wrapper.priceStr(), QStringLiteral("300.00"));
    // The qualified call reads the price stored in the base class, past the calculated one. It is
    // 0 now: the position holds either a part price or a price of its own, and 100.00 times the
    // nominator 3 gives the 300.00 seen above.
    QCOMPARE(wrapper.operation().SimpleReceiptOperation::price(), fixedmath::money(0));
    // "100" is the same sum as "100.00", so nothing is announced a second time.
    wrapper.setPriceForUnitStr(QStringLiteral("100"));
    QCOMPARE(log.names(), QStringList({"priceChanged", "priceForUnitChanged"}));

    // The price shown was 300.00 already, yet this is a change: the sum is now stored as the
    // position's own price and the part price is dropped, so both signals come again. The numeric
    // setter that follows brings the same 300.00, as 30000 hundredths, and is silent.
    wrapper.setPriceStr(QStringLiteral("300.00"));
    QCOMPARE(wrapper.priceForUnitStr(), QString());
    QCOMPARE(wrapper.operation().SimpleReceiptOperation::price(), fixedmath::money(30000));
    wrapper.setPrice(fixedmath::money(30000));
    QCOMPARE(log.names(), QStringList({"priceChanged", "priceForUnitChanged", "priceChanged",
                                       "priceForUnitChanged"}));
}

void TestLedgerlyMarked::fraction()
{
    ReceiptOperationWrapper wrapper;
    ledgerlytest::SignalLog log(&wrapper);
    // Without a fraction the parts are announced and nothing is stored.
    wrapper.setNominator(2);
    wrapper.setDenominator(5);
    QCOMPARE(wrapper.operation().fraction().has_value(), false);
    QCOMPARE(wrapper.nominator(), 0);
    QCOMPARE(log.names(), QStringList({"nominatorChanged", "denominatorChanged"}));

    log.events.clear();
    // A new fraction starts as 1/1.
    wrapper.setHasFractial(true);
    QCOMPARE(wrapper.nominator(), 1);
    QCOMPARE(wrapper.denominator(), 1);
    // Repeating the state, like repeating the nominator 3 below, must be silent. Three changes
    // among five calls leave three signals.
    wrapper.setHasFractial(true);
    wrapper.setDenominator(4);
    wrapper.setNominator(3);
    wrapper.setNominator(3);
    QCOMPARE(log.names(),
             QStringList({"hasFractialChanged", "denominatorChanged", "nominatorChanged"}));
    QCOMPARE(wrapper.operation().fraction()->toString(), QStringLiteral("3/4"));

    // Another unit hides the fraction; asking for one then removes it.
    wrapper.setItemUnit(2);
    QCOMPARE(wrapper.hasFractial(), false);
    // hasFractial() depends on the unit too, so false does not mean that the record is free of a
    // fraction: 3/4 is still stored here.
    QVERIFY(wrapper.operation().fraction().has_value());
    wrapper.setHasFractial(true);
    QCOMPARE(wrapper.operation().fraction().has_value(), false);
}

void TestLedgerlyMarked::excise_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("shown");
    QTest::newRow("sum") << QStringLiteral("12.5") << true << QStringLiteral("12.50");
    QTest::newRow("zero text") << QStringLiteral("0") << true << QStringLiteral("0.00");
    // Empty text means no excise at all, while the text "0" is a held excise of 0.00.
    QTest::newRow("empty") << QString() << false << QString();
}

void TestLedgerlyMarked::excise()
{
    QFETCH(QString, text);
    QFETCH(bool, held);
    QFETCH(QString, shown);
    ReceiptOperationWrapper wrapper;
    // An excise of 7.00 is set first, so the empty row shows that it is removed and not just that
    // none was there.
    wrapper.setExciseTax(fixedmath::money(700));
    wrapper.setExciseTaxStr(text);
    QCOMPARE(wrapper.operation().exciseTax().has_value(), held);
    QCOMPARE(wrapper.exciseTaxStr(), shown);
    // 0 removes any excise.
    QSignalSpy changed(&wrapper, &ReceiptOperationWrapper::exciseTaxChanged);
    wrapper.setExciseTax(fixedmath::money(0));
    QCOMPARE(wrapper.operation().exciseTax().has_value(), false);
    // Where the empty text has removed the excise already, setting 0 changes nothing and is
    // silent.
    QCOMPARE(changed.count(), held ? 1 : 0);
}

void TestLedgerlyMarked::quantityText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("scaled");
    QTest::addColumn<QString>("shown");
    // Quantities are held in units of 1/100000, so 1 is 100000. A whole number is shown without
    // decimals, others with three and a comma.
    QTest::newRow("one") << QStringLiteral("1") << qint64(100000) << QStringLiteral("1");
    QTest::newRow("two and a half")
        << QStringLiteral("2,5") << qint64(250000) << QStringLiteral("2,500");
    // The text may also use a dot. Three decimals are kept: 0.12346 becomes 0.123, which is 12300.
    QTest::newRow("three decimals kept")
        << QStringLiteral("0.12346") << qint64(12300) << QStringLiteral("0,123");
    // Zero is shown as empty text, not as "0".
    QTest::newRow("zero") << QStringLiteral("0") << qint64(0) << QString();
}

void TestLedgerlyMarked::quantityText()
{
    QFETCH(QString, text);
    QFETCH(qint64, scaled);
    QFETCH(QString, shown);
    ReceiptOperationWrapper wrapper;
    wrapper.setQuantityStr(text);
    // The multiplier is compared as well, since 250000 is 2.5 just with a multiplier of 100000.
    QCOMPARE(wrapper.quantity().multiplier(), fixedmath::QUANTITY_MULTIPLIER);
    QCOMPARE(wrapper.quantity().value(), scaled);
    QCOMPARE(wrapper.quantityStr(), shown);
}

void TestLedgerlyMarked::setDataSignals()
{
    ReceiptOperation position;
    LabelCheckResult result;
    result.setLabelCode(ProductCodeCreator().create(GS1));
    // An undefined status in the record is shown as the class "other".
    result.setActualStatus(fdf::LpsUndefined);
    position.setLabelCheckResult(result);

    ReceiptOperationWrapper wrapper;
    ledgerlytest::SignalLog log(&wrapper);
    wrapper.setData(position.toMap());
    QCOMPARE(wrapper.promisStatus(), int(ReceiptOperationWrapper::OtherPromisStatus));
    // The label is taken from the check result, the one place in this record where the code is
    // stored.
    QCOMPARE(wrapper.label(), GS1);
    // The exact order is compared, so a signal added to setData() or moved in it needs the same
    // change here.
    const QStringList order = {"promisStatusChanged",
                               "indexChanged",
                               "dataChanged",
                               "opTypeModelChanged",
                               "vatModelChanged",
                               "payTypeModelChanged",
                               "opTypeChanged",
                               "opTypeIndexChanged",
                               "nameChanged",
                               "vatRateChanged",
                               "payTypeChanged",
                               "priceChanged",
                               "priceForUnitChanged",
                               "quantityChanged",
                               "industryPropsChanged",
                               "additionalParamChanged",
                               "exciseTaxChanged",
                               "countryCodeChanged",
                               "declarationNumberChanged",
                               "isExciseChanged",
                               "isSaleChanged",
                               "itemUnitModelChanged",
                               "itemUnitChanged",
                               "hasFractialChanged",
                               "nominatorChanged",
                               "denominatorChanged",
                               "labelChanged"};
    QCOMPARE(log.names(), order);
    // The same record again: every signal once more.
    wrapper.setData(position.toMap());
    // setData() does not compare the new record with the old one, unlike the single setters, which
    // are silent when nothing changes.
    QCOMPARE(log.names(), order + order);
}

void TestLedgerlyMarked::codeEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("productCode");
    // Expected for each text are the cleaned mark, the type of the code and whether the position
    // gets a product code at once. The marking codes get none from parsing; the EAN-13 does.
    QTest::newRow("GS1") << GS1 << GS1 << 1305 << false;
    QTest::newRow("GS1 typed") << GS1_TYPED << GS1 << 1305 << false;
    QTest::newRow("GS1 CR LF") << GS1 + QStringLiteral("\r\n") << GS1 << 1305 << false;
    QTest::newRow("GS1 after GS") << GS + GS1 << GS1 << 1305 << false;
    QTest::newRow("short code") << KMK << KMK << 1306 << false;
    QTest::newRow("EAN-13 LF") << EAN13 + QStringLiteral("\n") << EAN13 << 1302 << true;
}

void TestLedgerlyMarked::codeEntry()
{
    QFETCH(QString, text);
    QFETCH(QString, mark);
    QFETCH(int, type);
    QFETCH(bool, productCode);
    ReceiptOperationWrapper wrapper;
    QSignalSpy changed(&wrapper, &ReceiptOperationWrapper::labelChanged);
    wrapper.parseBarcode(text);
    // One scan gives one signal, however much of the text had to be cleaned.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(wrapper.label(), mark);
    const ReceiptOperation position = wrapper.operation();
    QCOMPARE(position.productCode().has_value(), productCode);
    if (productCode) {
        QCOMPARE(position.productCode()->type(), type);
        QCOMPARE(wrapper.labelText(), QStringLiteral("КТ EAN-13\n") + EAN13);
    } else {
        QVERIFY(wrapper.labelText().startsWith(type == 1305 ? QStringLiteral("КТ GS1.M\n")
                                                            : QStringLiteral("КТ КМК\n")));
    }
    // The control code must come from the cleaned mark: the typed text, the one with line ends and
    // the one with a leading separator give the same value as GS1 itself.
    QCOMPARE(position.controlCode(), ProductCodeCreator().create(mark).calc2115());
}

void TestLedgerlyMarked::sameCodeAgain()
{
    ReceiptOperationWrapper wrapper;
    wrapper.parseBarcode(EAN13);
    QSignalSpy changed(&wrapper, &ReceiptOperationWrapper::labelChanged);
    wrapper.setLabel(EAN13);
    QCOMPARE(changed.count(), 0);
    // A new scan of the same product barcode keeps its product code.
    wrapper.parseBarcode(EAN13);
    // Silence alone would not show what became of the position, so the product code is looked up
    // as well.
    QCOMPARE(changed.count(), 0);
    QVERIFY(wrapper.operation().productCode().has_value());
    QCOMPARE(wrapper.operation().productCode()->data(), EAN13);

    // A new scan of the same marking code drops its check result.
    wrapper.parseBarcode(GS1);
    ReceiptOperation position = wrapper.operation();
    LabelCheckResult result;
    result.setLabelCode(ProductCodeCreator().create(GS1));
    position.setLabelCheckResult(result);
    wrapper.setOperation(position);
    // The check result is what makes the position a labelled one here; the scan below must take it
    // away again.
    QVERIFY(wrapper.operation().isLabled());
    wrapper.parseBarcode(GS1);
    // Without a result save() asks for a new check, so a verdict from an earlier scan is not
    // carried over to this one.
    QCOMPARE(wrapper.operation().labelCheckResult().has_value(), false);
}

void TestLedgerlyMarked::saveRefusals()
{
    ReceiptOperationWrapper wrapper;
    ledgerlytest::SignalLog log(&wrapper);
    // With no code at all save() reports the error and stops; it neither asks for a check nor
    // emits the data.
    QCOMPARE(wrapper.save(), false);
    QCOMPARE(log.texts({"error", "needCheckLabel", "saveData", "finish"}),
             QStringList{QStringLiteral("error:") + NO_CODE});
    log.events.clear();
    wrapper.parseBarcode(GS1);
    // With a marking code that has no check result yet, false means "not yet": needCheckLabel asks
    // the owner to collect the skip flags and to call checkLabel() with them.
    QCOMPARE(wrapper.save(), false);
    QCOMPARE(log.names({"error", "needCheckLabel", "saveData", "finish"}),
             QStringList{"needCheckLabel"});
}

void TestLedgerlyMarked::checkRequest_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("promis");
    QTest::addColumn<bool>("sale");
    QTest::addColumn<int>("unitRow");
    QTest::addColumn<bool>("fraction");
    // -1: nothing sent.
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("error");
    // The columns run from the code, status class, sale flag, unit row and fraction to the planned
    // status sent, the unit code sent and the error shown. A return of class 1 sends status 4,
    // with kilograms here and with a fraction of a piece in the next row.
    QTest::newRow("measured return") << GS1 << 1 << false << 2 << false << 4 << 11 << FS_FAILED;
    QTest::newRow("measured return, parts")
        << GS1 << 1 << false << 0 << true << 4 << 0 << FS_FAILED;
    // The class "other" sends 255 whether or not it is a sale is not tested; this row is a sale.
    QTest::newRow("other") << KMK << 2 << true << 0 << false << 255 << 0 << FS_FAILED;
    QTest::newRow("unknown class") << GS1 << 5 << true << 0 << false << -1 << 0 << STATUS_2003;
    // A product barcode needs no check, so the call does nothing and reports no error.
    QTest::newRow("EAN-13") << EAN13 << 0 << true << 0 << false << -1 << 0 << QString();
}

void TestLedgerlyMarked::checkRequest()
{
    QFETCH(QString, code);
    QFETCH(int, promis);
    QFETCH(bool, sale);
    QFETCH(int, unitRow);
    QFETCH(bool, fraction);
    QFETCH(int, expected);
    QFETCH(int, unit);
    QFETCH(QString, error);

    ReceiptOperationWrapper wrapper;
    wrapper.parseBarcode(code);
    wrapper.setItemUnit(unitRow);
    wrapper.setQuantityStr(fraction ? QStringLiteral("1") : QStringLiteral("0,5"));
    if (fraction) {
        wrapper.setHasFractial(true);
        // Denominator first here too, on the way to 1/4.
        wrapper.setDenominator(4);
        wrapper.setNominator(1);
    }
    wrapper.setIsSale(sale);
    wrapper.setPromisStatus(promis);
    // The storage fails the check without a reason: the request sent is what counts here.
    QVERIFY(scriptVerdict(QStringLiteral("0100")));
    // Counted whatever the result, because this scripted check fails and would be missing among
    // those with result 0.
    const int before = processedChecks(daemon_->fx().daemonLog(), QString());
    // The log is attached after the position is set up, so it holds the signals of the check
    // alone.
    ledgerlytest::SignalLog log(&wrapper);
    wrapper.checkLabel(0);
    if (expected >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(log.names().contains("showBusy"), WAIT_MS);
    // A check that is sent announces busy twice, at its beginning and at its end; two entries
    // therefore mean that the answer has arrived. For the rows that send nothing the count stays
    // 0.
    QTRY_COMPARE_WITH_TIMEOUT(log.texts({"showBusy"}).size(), expected >= 0 ? 2 : 0, WAIT_MS);
    QCOMPARE(log.texts({"error"}),
             error.isEmpty() ? QStringList() : QStringList{QStringLiteral("error:") + error});
    const QString daemonLog = daemon_->fx().daemonLog();
    QCOMPARE(processedChecks(daemonLog, QString()), before + (expected >= 0 ? 1 : 0));
    // A failed check must not store the position, close the dialog or ask for another check.
    QCOMPARE(log.names({"saveData", "finish", "needCheckLabel"}), QStringList());
    if (expected < 0 && error.isEmpty())
        QCOMPARE(log.names(), QStringList());
    if (expected < 0)
        return;
    const QJsonObject request = lastLabelRequest(daemonLog);
    QCOMPARE(request.value("excpectedStatus").toInt(), expected);
    // The default of -1 tells a missing unit from the unit 0, which two of the rows expect.
    QCOMPARE(request.value("unit").toInt(-1), unit);
    // Without a fraction the text "0,5" arrives as 0.5. With a fraction the quantity is 1 and the
    // part is sent beside it as 1/4.
    QCOMPARE(quantityOf(request), fraction ? 1.0 : 0.5);
    QCOMPARE(request.contains("fraction"), fraction);
    if (fraction) {
        QCOMPARE(request.value("fraction").toObject().value("nominator").toInt(), 1);
        QCOMPARE(request.value("fraction").toObject().value("denominator").toInt(), 4);
    }
}

// ---- The flags dialog

void TestLedgerlyMarked::flagsDialog_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<int>("flags");
    QTest::newRow("none") << QStringList() << 0;
    // Doubles with each box: 1, 2, 4, 8, 16, 32. Together they are 63, the value of the last row.
    int value = 1;
    for (const QString &name : FLAG_BOXES) {
        QTest::newRow(qPrintable(name)) << QStringList{name} << value;
        value <<= 1;
    }
    QTest::newRow("all") << FLAG_BOXES << 63;
}

void TestLedgerlyMarked::flagsDialog()
{
    QFETCH(QStringList, ticked);
    QFETCH(int, flags);
    LabelCheckFlagsDialog dialog;
    QCOMPARE(dialog.windowTitle(), FLAGS_TITLE);
    // The dialog opens with all boxes clear, which is also what lets toggle() serve as "tick"
    // below.
    QCOMPARE(ticks(&dialog), QList<bool>(6, false));
    QCOMPARE(dialog.flags(), 0);
    for (const QString &name : ticked)
        toggle(child<QCheckBox>(&dialog, name));
    QCOMPARE(dialog.flags(), flags);
    // One picture is enough, so it is taken for the row without ticks.
    if (ticked.isEmpty()) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(shot(&dialog, QStringLiteral("flags")));
    }
}

// ---- The labelled position dialog

void TestLedgerlyMarked::newDialog()
{
    LabledReceiptOperationDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Добавление позиции в чек"));
    // -1 marks a position that is not in the receipt yet; editing() passes a row of its own.
    QCOMPARE(dialog.index(), -1);
    auto *type = child<QComboBox>(&dialog, QStringLiteral("cbType"));
    QCOMPARE(items(type), QStringList({"ТНМ", "ТМ"}));
    // Neither the type nor the VAT rate is chosen in advance, while payment type, unit and planned
    // state have defaults.
    QCOMPARE(type->currentIndex(), -1);
    auto *vat = child<QComboBox>(&dialog, QStringLiteral("cbVat"));
    QCOMPARE(vat->count(), 12);
    QCOMPARE(vat->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbPayType"))->currentText(),
             QStringLiteral("ПОЛНЫЙ РАСЧЕТ"));
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbUnit"))->currentText(),
             QStringLiteral("шт."));
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbPlannedState"))->currentText(),
             QStringLiteral("Штучный"));
    QCOMPARE(child<QDoubleSpinBox>(&dialog, QStringLiteral("dsbQuantity"))->value(), 1.0);

    dialog.show();
    // Visibility is checked from here on, and a child widget counts as visible just when its
    // window is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *fractial = child<QCheckBox>(&dialog, QStringLiteral("cbFractial"));
    QCOMPARE(fractial->isChecked(), false);
    for (const char *name : {"sbNominator", "sbDenominator"}) {
        auto *box = child<QSpinBox>(&dialog, QLatin1String(name));
        // For a position in pieces the fraction fields are on view but disabled until the check
        // box is ticked; for another unit they are hidden, as fractionMode() shows.
        QVERIFY(box->isVisible());
        QCOMPARE(box->isEnabled(), false);
    }
    QCOMPARE(child<QLabel>(&dialog, QStringLiteral("lExciseTax"))->isEnabled(), false);

    auto *tabs = child<QTabWidget>(&dialog, QStringLiteral("tabWidget"));
    QCOMPARE(tabs->currentIndex(), 0);
    // One name for each tab, in the order of the tabs. A new tab needs a name here, because at()
    // does not allow an index past the end.
    const QStringList shots = {"dialog-operation", "dialog-agent", "dialog-industry"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QVERIFY(shot(&dialog, shots.at(i)));
    }
    tabs->setCurrentIndex(0);

    ModalAnswerer answerer;
    // Name, type, VAT rate and price are missing as well, yet the missing code is the one thing
    // reported.
    answerer.press(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("pbSave")), Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
    QCOMPARE(answerer.boxes().first().text, NO_CODE);
    // A refused save leaves the dialog open for corrections.
    QVERIFY(dialog.isVisible());
}

void TestLedgerlyMarked::excisableTypes()
{
    // Unregistered: nothing to choose.
    ledgerlytest::setRegistrationFlags(0);
    {
        LabledReceiptOperationDialog dialog;
        QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbType"))->count(), 0);
    }

    // A second daemon with its own registration, since the shared one is registered for marked
    // goods without excise.
    CashierDaemon excisable;
    QVERIFY2(excisable.start(), qPrintable(excisable.error()));
    QVERIFY2(excisable.registrate(FLAGS_EXCISABLE), qPrintable(excisable.error()));
    QVERIFY2(excisable.loginSu(), qPrintable(excisable.error()));
    {
        // The block destroys the dialog before its daemon is stopped.
        LabledReceiptOperationDialog dialog;
        auto *type = child<QComboBox>(&dialog, QStringLiteral("cbType"));
        QCOMPARE(items(type), QStringList({"АТНМ", "АТМ", "ТНМ", "ТМ"}));
        // The excise field follows the chosen type: enabled for an excisable one, disabled again
        // for a plain marked one.
        QVERIFY(choose(type, QStringLiteral("АТМ")));
        QCOMPARE(child<QDoubleSpinBox>(&dialog, QStringLiteral("dsbExciseTax"))->isEnabled(), true);
        QVERIFY(choose(type, QStringLiteral("ТМ")));
        QCOMPARE(child<QDoubleSpinBox>(&dialog, QStringLiteral("dsbExciseTax"))->isEnabled(),
                 false);
    }
    // Back to the shared daemon for the tests after this one.
    excisable.fx().stopDaemon();
    // The client's address has to point at the shared daemon before the login, or the login would
    // go to the one just stopped.
    clienttest::setAddress(QStringLiteral("127.0.0.1"), daemon_->fx().port());
    QVERIFY2(daemon_->loginSu(), qPrintable(daemon_->error()));
    // The fresh status replaces the kept copy, so that init() restores what this login has
    // returned.
    daemonStatus_ = CashboxStatusWrapper::status();
}

void TestLedgerlyMarked::markedWithoutVerdict()
{
    LabledReceiptOperationDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fillMarked(dialog);
    // The label shows a heading and the product part of the code, not the whole mark that was
    // typed.
    const ProductCode product = ProductCodeCreator().create(GS1).productCode();
    QCOMPARE(child<QLabel>(&dialog, QStringLiteral("lBarcode"))->text(),
             QStringLiteral("КТ GS1.M\n") + product.data());

    auto *save = child<QPushButton>(&dialog, QStringLiteral("pbSave"));
    // Taken before Save, to show afterwards that a cancelled flags dialog sends nothing.
    const int before = int(daemon_->fx().daemonLog().count(QLatin1String("8216")));
    QStringList titles;
    QList<bool> shown;
    ModalAnswerer answerer;
    // The step notes what the dialog shows and cancels it; the comparisons follow outside, once
    // the answerer is done.
    answerer.runOn<LabelCheckFlagsDialog>([&](LabelCheckFlagsDialog *w) {
        LEDGERLY_HAS_CHILDREN(QCheckBox, w, FLAG_BOXES);
        titles << w->windowTitle();
        shown = ticks(w);
        w->reject();
    });
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    QCOMPARE(titles, QStringList{FLAGS_TITLE});
    QCOMPARE(shown, QList<bool>(6, false));
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.isEnabled());
    // That nothing is sent can't be waited for as an event, so a request sent by mistake gets a
    // moment to reach the log.
    QTest::qWait(200);
    QCOMPARE(int(daemon_->fx().daemonLog().count(QLatin1String("8216"))), before);

    // OK with nothing ticked, the storage failing the check without a reason: refused.
    QVERIFY(scriptVerdict(QStringLiteral("0100")));
    // Two windows follow one click: the flags dialog, then the message box with the refusal. Their
    // answers are queued in that order.
    answerer.runOn<LabelCheckFlagsDialog>(acceptFlags());
    answerer.press(QMessageBox::Ok);
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
    QCOMPARE(answerer.boxes().first().text, FS_FAILED);
    // The dialog may be enabled again a little after the box is closed, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    QVERIFY(dialog.isVisible());
    // The entries survive the refusal, so the cashier can correct them and save again without
    // typing everything anew.
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("leName"))->text(), QStringLiteral("Сыр"));
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("leBarcode"))->text(), GS1_TYPED);
    QCOMPARE(child<QDoubleSpinBox>(&dialog, QStringLiteral("dsbPrice"))->value(), 100.0);
}

void TestLedgerlyMarked::markedAccepted()
{
    QVERIFY(scriptVerdict(QStringLiteral("0200")));
    LabledReceiptOperationDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fillMarked(dialog);
    // The dialog owns its wrapper as a child object; the test listens to the same signals as the
    // dialog does.
    auto *wrapper = dialog.findChild<ReceiptOperationWrapper *>();
    QList<bool> enabledWhenBusy;
    // Notes whether the dialog is enabled at each start of a check. The single false expected
    // below means that there was one start and that the dialog was already locked when this slot
    // ran.
    connect(wrapper, &ReceiptOperationWrapper::showBusy, &dialog, [&](bool busy) {
        if (busy)
            enabledWhenBusy << dialog.isEnabled();
    });
    QSignalSpy finished(&dialog, &QDialog::finished);
    const int before = processedChecks(daemon_->fx().daemonLog());

    ModalAnswerer answerer;
    answerer.runOn<LabelCheckFlagsDialog>([](LabelCheckFlagsDialog *w) {
        QVERIFY(shot(w, QStringLiteral("flags-asked")));
        // acceptFlags() returns a step, which is run on this dialog at once, after the picture of
        // the unticked state.
        acceptFlags({QStringLiteral("cbSkipFsResult"), QStringLiteral("cbSkipNetworkError")})(w);
    });
    QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("pbSave")), Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    QCOMPARE(enabledWhenBusy, QList<bool>{false});
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(answerer.boxes().size(), 0);

    const QString log = daemon_->fx().daemonLog();
    // Exactly one more check with result 0: the save neither repeats the check nor skips it.
    QCOMPARE(processedChecks(log), before + 1);
    const QJsonObject request = lastLabelRequest(log);
    // The boxes ticked above are the bits 1 and 4, and they must reach the daemon unchanged.
    QCOMPARE(request.value("checkFlags").toInt(), 5);
    QCOMPARE(request.value("excpectedStatus").toInt(), 1);
    QCOMPARE(request.value("unit").toInt(-1), 0);
    QCOMPARE(quantityOf(request), 1.0);

    const ReceiptOperation position = dialog.operation();
    QVERIFY(position.labelCheckResult().has_value());
    // The code was typed without separators, but the result carries the full mark with them.
    QCOMPARE(position.labelCheckResult()->labelCode().tradeMark(), GS1);
    QCOMPARE(position.quantity().multiplier(), fixedmath::QUANTITY_MULTIPLIER);
    QCOMPARE(position.quantity().value(), qint64(100000));
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    // Beyond the single fields, the record has to pass its own validation, whose message is
    // printed if it does not.
    QVERIFY2(position.isValid(code, message), qPrintable(message));
}

void TestLedgerlyMarked::refusals_data()
{
    QTest::addColumn<QString>("server"); // "fakes", "silent", "refused"
    QTest::addColumn<QString>("b6");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("ticked");
    // Here the server can be reached, and the refusal comes from the scripted second answer, 01.
    QTest::newRow("code not valid") << "fakes"
                                    << "01" << BAD_CODE << QStringList();
    QTest::newRow("silent server") << "silent" << QString() << NO_SERVER << QStringList();
    QTest::newRow("refused port") << "refused" << QString() << NO_SERVER << QStringList();
    // The same silent server as above, but with cbSkipNetworkError ticked the position is
    // accepted. An empty box text stands for that outcome.
    QTest::newRow("silent server, may go on")
        << "silent" << QString() << QString() << QStringList{"cbSkipNetworkError"};
}

void TestLedgerlyMarked::refusals()
{
    QFETCH(QString, server);
    QFETCH(QString, b6);
    QFETCH(QString, box);
    QFETCH(QStringList, ticked);
    // The first answer is the one that markedAccepted passes with, so what differs between the
    // rows is the second answer, the server and the ticked boxes.
    QVERIFY(scriptVerdict(QStringLiteral("0200"), b6));
    QTcpServer silent;
    // Nothing listens on a reserved port, nor will meanwhile.
    testsupport::PortReservation refusing;
    if (server == QLatin1String("silent")) {
        // The system completes connections to a listening socket, but nothing here reads or
        // answers, so the daemon has to run into its own timeout.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QVERIFY(pointLabelsAt(silent.serverPort()));
    } else if (server == QLatin1String("refused")) {
        QVERIFY(refusing.reserve() != 0);
        QVERIFY(pointLabelsAt(refusing.port()));
    }
    // Runs on each way out, a failed QVERIFY included. Locals are destroyed in reverse order, so
    // the settings are put back while the silent server and the reserved port still exist.
    const auto restore = qScopeGuard([this] { daemon_->saveLoopbackOfd(); });

    LabledReceiptOperationDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fillMarked(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    QList<bool> enabledAtBox;
    ModalAnswerer answerer;
    answerer.runOn<LabelCheckFlagsDialog>(acceptFlags(ticked));
    if (!box.isEmpty()) {
        answerer.runOn<QMessageBox>([&](QMessageBox *message) {
            // Noted while the box is open: the dialog behind it must still be locked, and it is
            // released after the box is closed.
            enabledAtBox << dialog.isEnabled();
            // The box stays usable although its parent is disabled.
            QVERIFY(message->isEnabled());
            // In this row the box is also used to get a picture of the locked dialog.
            if (server == QLatin1String("silent"))
                QVERIFY(shot(&dialog, QStringLiteral("dialog-busy")));
            QVERIFY2(ledgerlytest::clickButton(message, QMessageBox::Ok),
                     qPrintable(ledgerlytest::describeWindow(message)));
        });
    }
    QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("pbSave")), Qt::LeftButton);
    // The silent server makes the daemon wait, so the answerer gets the long limit instead of its
    // default.
    QVERIFY(answerer.waitDone(WAIT_MS));
    if (box.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        QCOMPARE(answerer.boxes().size(), 0);
        return;
    }
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
    QCOMPARE(answerer.boxes().first().text, box);
    QCOMPARE(enabledAtBox, QList<bool>{false});
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    // The dialog has not finished in any way, neither accepted nor rejected.
    QCOMPARE(finished.count(), 0);

    // Saved again: the check is asked for again.
    QStringList titles;
    answerer.runOn<LabelCheckFlagsDialog>([&](LabelCheckFlagsDialog *w) {
        titles << w->windowTitle();
        w->reject();
    });
    QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("pbSave")), Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    // The refused check has left no result behind, so Save begins again with the flags.
    QCOMPARE(titles, QStringList{FLAGS_TITLE});
}

void TestLedgerlyMarked::fractionMode()
{
    QVERIFY(scriptVerdict(QStringLiteral("0200")));
    {
        LabledReceiptOperationDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *fractial = child<QCheckBox>(&dialog, QStringLiteral("cbFractial"));
        auto *price = child<QLabel>(&dialog, QStringLiteral("lPrice"));
        auto *nominator = child<QSpinBox>(&dialog, QStringLiteral("sbNominator"));
        auto *denominator = child<QSpinBox>(&dialog, QStringLiteral("sbDenominator"));
        toggle(fractial);
        QVERIFY(fractial->isChecked());
        // A position in parts has no quantity to enter; it stays 1, which the saved record shows
        // below as 100000.
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("lQuantity"))->isVisible(), false);
        QCOMPARE(child<QDoubleSpinBox>(&dialog, QStringLiteral("dsbQuantity"))->isVisible(), false);
        QCOMPARE(price->text(), QStringLiteral("Цена за шт."));
        QVERIFY(nominator->isEnabled());
        // The denominator goes first because it sets the limit of the nominator: with 4 parts the
        // most is 3.
        typeInto(denominator, QStringLiteral("4"));
        QCOMPARE(nominator->maximum(), 3);
        // 5 is above the limit. What the field keeps of such typing is left open; the value must
        // just not exceed 3.
        typeInto(nominator, QStringLiteral("5"));
        QVERIFY(nominator->value() <= 3);
        typeInto(nominator, QStringLiteral("3"));
        // The price of 100.00 typed here is that of one part, since the fraction is already on.
        fillMarked(dialog);
        QCOMPARE(price->text(), QStringLiteral("Цена за шт."));
        QVERIFY(shot(&dialog, QStringLiteral("dialog-fraction")));

        saveAccepted(dialog);
        // A failed check inside saveAccepted() returns from the helper only, so the test has to
        // stop here itself before it reads the position.
        QVERIFY(!QTest::currentTestFailed());
        const ReceiptOperation position = dialog.operation();
        QVERIFY(position.fraction().has_value());
        QCOMPARE(position.fraction()->toString(), QStringLiteral("3/4"));
        // 100.00 for a part and three parts sold make 300.00. The empty number stands in for a
        // missing part price, so its absence shows as a failed comparison.
        QCOMPARE(position.priceForUnit().value_or(FixNumber()), fixedmath::money(10000));
        QCOMPARE(position.price(), fixedmath::money(30000));
        QCOMPARE(position.quantity().multiplier(), fixedmath::QUANTITY_MULTIPLIER);
        QCOMPARE(position.quantity().value(), qint64(100000));
        QVERIFY(position.labelCheckResult().has_value());
    }
    {
        // Another unit: no fraction controls, the plain price.
        LabledReceiptOperationDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The fraction is turned on first and the unit changed afterwards, so that the change has
        // something to take away.
        toggle(child<QCheckBox>(&dialog, QStringLiteral("cbFractial")));
        QVERIFY(choose(child<QComboBox>(&dialog, QStringLiteral("cbUnit")), QStringLiteral("кг")));
        // The four controls are of different classes and are therefore looked up as plain widgets.
        for (const char *name : {"cbFractial", "sbNominator", "lFractial", "sbDenominator"})
            QCOMPARE(dialog.findChild<QWidget *>(QLatin1String(name))->isVisible(), false);
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("lPrice"))->text(), QStringLiteral("Цена"));
        fillMarked(dialog);
        // The verdict scripted at the top still holds, because cleanup() runs after the whole test
        // function.
        saveAccepted(dialog);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(dialog.operation().fraction().has_value(), false);
        QCOMPARE(int(dialog.operation().unit()), 11);
        // The price typed is now that of the position, 100.00, not multiplied by parts.
        QCOMPARE(dialog.operation().price(), fixedmath::money(10000));
    }
}

void TestLedgerlyMarked::eanCode()
{
    LabledReceiptOperationDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fillMarked(dialog, EAN13);
    // A scanner ends the code with Enter: the end of editing hands the text over once more,
    // and the dialog stays open with what was typed. Then the focus moves on.
    auto *barcode = child<QLineEdit>(&dialog, QStringLiteral("leBarcode"));
    QSignalSpy ended(barcode, &QLineEdit::editingFinished);
    QTest::keyClick(barcode, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    // Return must be taken as the end of editing and must not press a default button, which would
    // save or close the dialog in the middle of a scan.
    QCOMPARE(ended.count(), 1);
    child<QLineEdit>(&dialog, QStringLiteral("leName"))->setFocus();
    QCOMPARE(child<QLabel>(&dialog, QStringLiteral("lBarcode"))->text(),
             QStringLiteral("КТ EAN-13\n") + EAN13);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // No answer is queued: neither the flags dialog nor a message box is expected for a product
    // barcode.
    ModalAnswerer answerer;
    QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("pbSave")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, WAIT_MS);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(answerer.boxes().size(), 0);
    const ReceiptOperation position = dialog.operation();
    QVERIFY(position.productCode().has_value());
    QCOMPARE(position.productCode()->type(), 1302);
    QCOMPARE(position.productCode()->data(), EAN13);
}

void TestLedgerlyMarked::editing()
{
    ReceiptOperation position;
    // Type 31 is the second row of the excisable list, shown as "АТМ".
    position.setType(fdf::ReceiptOperationType(31));
    position.setName(QStringLiteral("Молоко"));
    position.setPaymentType(fdf::ItemPaymentType::Prepayment);
    position.setVatRate(fdf::VatRate::Vat10);
    position.setPrice(fixedmath::money(8990));
    LabelCheckResult result;
    result.setLabelCode(ProductCodeCreator().create(GS1));
    result.setActualStatus(fdf::LpsMeasuredSold);
    result.setUnit(fdf::ItemUnit::Liter);
    // 150000 in units of 1/100000 is 1.5. Unit and quantity are given in the check result, and the
    // dialog has to show the unit from there.
    result.setQuantity(FixNumber(fixedmath::QUANTITY_MULTIPLIER, qint64(150000)));
    position.setLabelCheckResult(result);
    // Set before the dialog is built; with the shared daemon's own flags type 31 would be in no
    // row and the box would show nothing.
    ledgerlytest::setRegistrationFlags(FLAGS_EXCISABLE);

    LabledReceiptOperationDialog dialog(2, position);
    QCOMPARE(dialog.index(), 2);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Добавление позиции в чек"));
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbType"))->currentText(),
             QStringLiteral("АТМ"));
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbPayType"))->currentText(),
             QStringLiteral("ПРЕДОПЛАТА"));
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbVat"))->currentText(),
             QStringLiteral("НДС 10%"));
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbUnit"))->currentText(),
             QStringLiteral("л"));
    QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("cbPlannedState"))->currentText(),
             QStringLiteral("Мерный"));
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("leName"))->text(), QStringLiteral("Молоко"));
    // The stored mark is not put back into the field or the label, so saving an edited position
    // needs a new scan. The refusal at the end of the test confirms it.
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("leBarcode"))->text(), QString());
    QCOMPARE(child<QLabel>(&dialog, QStringLiteral("lBarcode"))->text(), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(shot(&dialog, QStringLiteral("dialog-edited")));

    ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&dialog, QStringLiteral("pbSave")), Qt::LeftButton);
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().text, NO_CODE);
}

void TestLedgerlyMarked::closeDuringCheck()
{
    QVERIFY(scriptVerdict(QStringLiteral("0200")));
    QTcpServer silent;
    // The silent server keeps the check unfinished for as long as the test needs to close the
    // dialog.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QVERIFY(pointLabelsAt(silent.serverPort()));
    const auto restore = qScopeGuard([this] { daemon_->saveLoopbackOfd(); });

    ReceiptModel receipt(nullptr);
    const int rows = receipt.rowCount();
    ModalAnswerer answerer;
    {
        // Held by a pointer in a block of its own, so that the dialog is destroyed while the
        // daemon is still waiting for the server.
        auto dialog = std::make_unique<LabledReceiptOperationDialog>();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        fillMarked(*dialog);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        answerer.runOn<LabelCheckFlagsDialog>(acceptFlags());
        QTest::mouseClick(child<QPushButton>(dialog.get(), QStringLiteral("pbSave")),
                          Qt::LeftButton);
        QVERIFY(answerer.waitDone());
        // A locked dialog shows that the check has been started.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isEnabled(), WAIT_MS);
        // The daemon's connection shows that the check has got as far as the server. It may
        // already be pending from the event loop that the macro runs, so that is asked first;
        // otherwise up to 50 ms are waited per try.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections() || silent.waitForNewConnection(50),
                                 WAIT_MS);
        // Closing works although the dialog is locked, and it counts as a rejection.
        dialog->close();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        // Does what the owner of the dialog would do with its result, so the row count below tells
        // whether an abandoned position could reach the receipt.
        if (finished.first().first().toInt() == QDialog::Accepted)
            receipt.addLabledOperation(dialog->index(), dialog->operation());
    }
    // The check's answer comes after the dialog is gone and is dropped.
    QTest::qWait(500);
    // A late verdict must not open a box for a dialog that no longer exists.
    QCOMPARE(answerer.boxes().size(), 0);
    QCOMPARE(receipt.rowCount(), rows);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestLedgerlyMarked::logsHoldNoSecret()
{
    // The log was opened in initTestCase, so it covers the scans and checks of the tests before
    // this one.
    const QString program = ledgerlytest::readAll(ledgerlytest::programLogPath());
    // Every scan is bracketed: the markers of the codes parsed above.
    QVERIFY(program.count(QLatin1String("TEST_LABELS_BEGIN")) > 0);
    QVERIFY(program.count(QLatin1String("TEST_LABELS_END")) > 0);
    ReceiptOperationWrapper wrapper;
    // Counted in the text read above, before the three scans that follow.
    const int begins = program.count(QLatin1String("TEST_LABELS_BEGIN"));
    const int ends = program.count(QLatin1String("TEST_LABELS_END"));
    wrapper.parseBarcode(KMK);
    wrapper.parseBarcode(KMK);
    wrapper.parseBarcode(EAN13);
    // The file is read anew at each try, since new lines need not be in it right after the call.
    QTRY_COMPARE_WITH_TIMEOUT(ledgerlytest::readAll(ledgerlytest::programLogPath())
                                  .count(QLatin1String("TEST_LABELS_BEGIN")),
                              begins + 3, WAIT_MS);
    QCOMPARE(ledgerlytest::readAll(ledgerlytest::programLogPath())
                 .count(QLatin1String("TEST_LABELS_END")),
             ends + 2);

    // Searches the program's log and the daemon's for the password and PIN used at login. An empty
    // answer means that neither was found; otherwise the text becomes the failure message.
    const QString secret = ledgerlytest::secretInLogs(
        {ledgerlytest::readAll(ledgerlytest::programLogPath()), daemon_->fx().daemonLog()},
        daemon_->fx().suPassword(), daemon_->fx().suPin());
    QVERIFY2(secret.isEmpty(), qPrintable(secret));
}

// Creates the QApplication that the widgets need and runs the slots. The .moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestLedgerlyMarked)
#include "tst_ledgerlymarked.moc"
