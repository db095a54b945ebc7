// The receipt screen's models: the receipt model over statuses built here and over the real
// daemon (DaemonFixture), the card payments table and the agent data wrapper; the tables
// grabbed offscreen.

#include "client/tests/support/clienttestsupport.h"
#include "data/cashboxstatus.h"
#include "data/receiptoperation.h"
#include "handlers/loginhandler.h"
#include "handlers/receipthandler.h"
#include "models/cardpaymentsinfomodel.h"
#include "models/receiptmodel.h"
#include "support/ledgerlytestsupport.h"
#include "support/signallog.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "utils/runtimeuisettings.h"
#include "wrappers/agentdatawrapper.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// Upper limit in milliseconds for each wait on the daemon: the login, the first status and the
// printed receipt. A wait ends as soon as its condition holds, so a passing run is not slowed by
// it.
constexpr int WAIT_MS = 60000;
const QString SU_NAME = QStringLiteral("СИС. АДМИН");
// Must equal the address in both sampleRegistration() and the daemon fixture's registration,
// because tests over either source compare against it.
const QString REG_ADDRESS = QStringLiteral("г. Москва, ул. Тверская, 1");

// The status with the registration given: taxes and the condition flags.
void setRegistration(qint32 taxes, bool labled, bool fosa)
{
    // Starts from the sample registration, so the address and owner name are filled in and only
    // the taxes and the two flags vary between tests.
    RegData reg = testsupport::sampleRegistration();
    reg.setTaxes(taxes);
    reg.setExtFlag(fdf::LabledProducts, labled);
    reg.setExtFlag(fdf::FosaCashbox, fosa);
    CashboxStatus status;
    status.setRegData(reg);
    // The status is shared by the whole process. The tests set it before they construct a model,
    // and it stays in force until the next setStatus().
    CashboxStatusWrapper::setStatus(status);
}

void setNoStatus()
{
    // A default-constructed status replaces whatever the previous test left, which puts the models
    // in the state of having no registration.
    CashboxStatusWrapper::setStatus(CashboxStatus());
}

void setRemembered(int tax)
{
    // The value is a tax code, not a list index: taxSystems() stores 2 and expects no selection
    // when the offered codes are 4 and 16.
    RuntimeUiSettings(nullptr).setValue(QStringLiteral("UI_RUNTIME"), QStringLiteral("lastTaxSys"),
                                        tax);
}

// Builds one receipt position in the map form that addOperation() takes. The price is text and the
// quantity is 1, so a row's cost equals its price until addQuantity() is called.
QVariantMap item(const QString &name, const QString &price, int type = 1)
{
    return {{"name", name}, {"price", price}, {"quantity", "1"},
            {"vatRate", 1}, {"type", type},   {"paymentType", 4}};
}

QList<int> codes(const QVariantList &list)
{
    // Keeps the list's order, so a comparison also checks which index each code has. An entry
    // without a "code" comes out as 0.
    QList<int> result;
    for (const QVariant &v : list)
        result << v.toMap().value(QStringLiteral("code")).toInt();
    return result;
}

QStringList names(const ledgerlytest::SignalLog &log)
{
    // Signal names in the order they were emitted, repeats included, so comparing the list checks
    // both the order and the count.
    QStringList result;
    for (const auto &event : log.events)
        result << QString::fromLatin1(event.name);
    return result;
}

// The model in a table view as the receipt screen shows it (whole rows, last column
// stretched), grabbed to a PNG.
bool grabTable(QAbstractItemModel *model, const QString &name)
{
    // The view is local and does not own the model, so the caller's model has to outlive this
    // call.
    QTableView view;
    view.setModel(model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resizeColumnsToContents();
    view.resize(760, 160);
    view.show();
    // The window has to be on screen before it is grabbed. If it is not exposed in time, the &&
    // skips the grab and the function returns false.
    return QTest::qWaitForWindowExposed(&view) && ledgerlytest::saveGrab(&view, name);
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() before each test. Most tests
// stand alone on a status they build, but logsHoldNoSecret() needs the fixture that fromDaemon()
// creates, so it must stay after it and fails when run by itself.
class TestLedgerlyReceiptModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void optionsFollowRegistration();
    void taxSystems();
    void rows();
    void cleanSignals();
    void requisites();
    void sumTextsInRussianLocale();
    void boxIdInAutomaticMode();
    void cardPayments();
    void agentData();
    void agentSave();
    void grabs();
    void fromDaemon();
    void logsHoldNoSecret();

private:
    // Null until fromDaemon() creates it. It is a member, not a local, because the daemon's log is
    // read again in logsHoldNoSecret().
    std::unique_ptr<DaemonFixture> fx_;
};

void TestLedgerlyReceiptModel::initTestCase()
{
    // The expected sums are written with a decimal point, such as "100.00", and the amounts' texts
    // follow the default locale, so the locale is fixed before any test runs.
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    // Opened before the first test so that the log covers the whole run; logsHoldNoSecret() reads
    // it back at the end.
    ledgerlytest::openProgramLog();
}

void TestLedgerlyReceiptModel::cleanupTestCase()
{
    // The fixture goes first, while the program log is still open.
    fx_.reset();
    LoggerManager::releaseLog();
}

// Resets the two things that outlive a model, the shared status and the remembered tax system, so
// that no test depends on the one before it.
void TestLedgerlyReceiptModel::init()
{
    setNoStatus();
    setRemembered(0);
}

// Checks how the registration flags, the receipt type and the correction mark combine in the
// "options" bits and in the support for labels, under three statuses: labels registered, labels
// with the second flag set, and no status at all.
void TestLedgerlyReceiptModel::optionsFollowRegistration()
{
    setRegistration(1, true, false);
    {
        ReceiptModel model(nullptr);
        model.setReceiptType(ReceiptModel::Debit);
        // Masking with 8 looks at a single bit, so other option bits may change without failing
        // this check.
        QCOMPARE(model.receiptData().value("options").toInt() & 8, 8);
        QVERIFY(model.supportLabels());
        model.setReceiptType(ReceiptModel::Credit);
        QVERIFY(!model.supportLabels());
        model.setReceiptType(ReceiptModel::Debit);
        model.setCorrection(true);
        // 9 is 8 + 1: the correction has to show bit 1 while the label bit 8 stays set.
        QCOMPARE(model.receiptData().value("options").toInt() & 9, 9);
        QCOMPARE(model.receiptName(), QStringLiteral("КОРР. ПРИХ."));
        model.clean();
        // clean() empties the receipt but keeps its kind, so both bits and the correction mark
        // survive it.
        QCOMPARE(model.receiptData().value("options").toInt() & 9, 9);
        QVERIFY(model.isCorrection());
        // A marked position while labels are allowed, then counted but hidden when not.
        model.setCorrection(false);
        // Created after the correction is switched off, so it counts only the signal from adding
        // the marked position.
        QSignalSpy labels(&model, &ReceiptModel::containsLabelsChanged);
        QVariantMap labled = item(QStringLiteral("Товар М"), QStringLiteral("10.00"), 33);
        labled.insert("label", QStringLiteral("0104601234567890215abcdefghijkl"));
        // Index -1 appends a new position; an existing index would replace that row, as rows()
        // shows.
        model.addLabledOperation(-1, labled);
        QCOMPARE(labels.count(), 1);
        QVERIFY(model.operationIsLabled(0));
        model.setReceiptType(ReceiptModel::Credit);
        QVERIFY(!model.containsLabels());
        // The position is still in the receipt and in its total; only containsLabels() changes its
        // answer with the receipt type.
        QCOMPARE(model.totalAmount(), QStringLiteral("10.00"));
    }
    // With the second flag set, labels are refused for all four receipt types, even though the
    // registration allows labelled products.
    setRegistration(1, true, true);
    {
        ReceiptModel model(nullptr);
        for (auto type : {ReceiptModel::Debit, ReceiptModel::DebitReturn, ReceiptModel::Credit,
                          ReceiptModel::CreditReturn}) {
            model.setReceiptType(type);
            QVERIFY(!model.supportLabels());
        }
    }
    setNoStatus();
    {
        ReceiptModel model(nullptr);
        // Without a status a new model starts with a type outside the four real ones (1 to 4), so
        // the number is checked instead of an enum name.
        QVERIFY(int(model.receiptType()) < 1 || int(model.receiptType()) > 4);
        model.setReceiptType(ReceiptModel::DebitReturn);
        // 0x1E is 2 + 4 + 8 + 16: none of these bits may be set without a registration. The lowest
        // bit is left out of the mask because it goes with the correction mark, not the
        // registration.
        QCOMPARE(model.receiptData().value("options").toInt() & 0x1E, 0);
        // With no registration to narrow the choice, all five tax systems are offered.
        QCOMPARE(codes(model.taxSystemModel()), QList<int>({1, 2, 4, 16, 32}));
        QVERIFY(!model.supportLabels());
        QCOMPARE(model.receiptName(), QStringLiteral("ВОЗВРАТ ПРИХОДА"));
        model.setCorrection(true);
        model.setReceiptType(ReceiptModel::CreditReturn);
        // The comparison is exact, including the space at the end of the text.
        QCOMPARE(model.receiptName(), QStringLiteral("КОРР. ВОЗВР. РАСХ. "));
    }
}

void TestLedgerlyReceiptModel::taxSystems()
{
    // The taxes are a bit mask: 20 = 4 + 16, so the model offers exactly those two codes, in
    // ascending order.
    setRegistration(20, false, false);
    setRemembered(2);
    {
        ReceiptModel model(nullptr);
        QCOMPARE(codes(model.taxSystemModel()), QList<int>({4, 16}));
        QCOMPARE(model.taxSystemModel().at(1).toMap().value("name").toString(),
                 QStringLiteral("ЕСХН"));
        // The remembered 2 is not offered.
        QCOMPARE(model.taxIndex(), -1);
        QSignalSpy index(&model, &ReceiptModel::taxIndexChanged);
        model.setTaxIndex(1);
        QCOMPARE(model.taxIndex(), 1);
        // The index points into the offered list, while the receipt holds the code: index 1 of {4,
        // 16} gives 16.
        QCOMPARE(model.receiptData().value("tax").toInt(), 16);
        // Index 2 is one past the end of a two-entry list and -1 is before it. Both are ignored,
        // and setting the current index again emits nothing, so the count stays at 1.
        model.setTaxIndex(2);
        model.setTaxIndex(-1);
        model.setTaxIndex(1);
        QCOMPARE(index.count(), 1);
        QCOMPARE(model.taxIndex(), 1);
    }
    // Clears the remembered 2, so that the selection below comes from the single offered system
    // and not from the setting.
    setRemembered(0);
    setRegistration(2, false, false);
    {
        ReceiptModel model(nullptr);
        QCOMPARE(codes(model.taxSystemModel()), QList<int>({2}));
        // A single registered system is selected without setTaxIndex(), and receiptData() already
        // carries its code.
        QCOMPARE(model.taxIndex(), 0);
        QCOMPARE(model.receiptData().value("tax").toInt(), 2);
        // The model's own receipt keeps 0: a second read gives the same answer.
        QCOMPARE(model.taxIndex(), 0);
        QCOMPARE(model.rowCount(), 0);
        // The expected text comes from FixNumber itself: an empty receipt totals zero at a scale
        // of 100 units.
        QCOMPARE(model.totalAmount(), FixNumber(100, qint64(0)).toString());
    }
}

// Takes one row through append, replace, quantity changes and removal. The spies live for the
// whole test, so each count below is a running total and not the result of the last call.
void TestLedgerlyReceiptModel::rows()
{
    ReceiptModel model(nullptr);
    // Checks the model's consistency on every change it signals and reports a breach as a test
    // failure, so the begin/end calls of each edit are covered too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy total(&model, &ReceiptModel::totalAmountChanged);
    QSignalSpy labels(&model, &ReceiptModel::containsLabelsChanged);

    model.addOperation(-1, item(QStringLiteral("Товар 1"), QStringLiteral("100.00")));
    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries the parent, the first row and the last row; arguments 1 and 2 are both
    // 0 for one row put into an empty model.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("ТОВАР"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("100.00"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("100.00"));
    QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("Товар 1"));
    QVERIFY(model.data(model.index(0, 0), Qt::DecorationRole).canConvert<QIcon>());
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    // The cells answer the display role but give nothing for the edit role.
    QVERIFY(!model.data(model.index(0, 4), Qt::EditRole).isValid());
    QCOMPARE(model.operationData(0).value("name").toString(), QStringLiteral("Товар 1"));
    // An index past the end gives an empty map, and operationIsLabled() below answers false for
    // -1, so callers may pass the index of no selection.
    QVERIFY(model.operationData(1).isEmpty());
    QVERIFY(!model.operationIsLabled(0));
    QVERIFY(!model.operationIsLabled(-1));

    // An existing index replaces the row. The model announces this as a reset and not as an
    // insertion, and the row count stays 1.
    model.addOperation(0, item(QStringLiteral("Товар 2"), QStringLiteral("5.00"), 28));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 1);
    // Type 28 has no text for the first column, unlike type 1, which shows "ТОВАР".
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString());
    QCOMPARE(model.totalAmount(), QStringLiteral("5.00"));

    model.addQuantity(0);
    // Quantity 2 at 5.00 gives 10.00; subQuantity() brings it back to 5.00.
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("10.00"));
    model.subQuantity(0);
    QCOMPARE(model.receiptAmount(), 5.0);
    // One signal each for the append, the replacement, addQuantity() and subQuantity().
    QCOMPARE(total.count(), 4);

    // With one row, 1 and -1 are both out of range. They change nothing and emit no total: only
    // the valid removal below takes the count from 4 to 5.
    model.removeOperation(1);
    model.removeOperation(-1);
    QCOMPARE(model.rowCount(), 1);
    model.removeOperation(0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(total.count(), 5);
    QCOMPARE(labels.count(), 1);

    const QStringList headers = {"Тип", "Цена за единицу", "Количество", "Стоимость",
                                 "Наименование"};
    for (int i = 0; i < headers.size(); ++i)
        QCOMPARE(model.headerData(i, Qt::Horizontal).toString(), headers.at(i));
    // Row headers count from 1, and the answer does not depend on there being any rows.
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
}

// Fixes which signals clean() emits and in what order, and which values it keeps. A property that
// clean() starts to announce has to be added to the list at its place.
void TestLedgerlyReceiptModel::cleanSignals()
{
    setRegistration(1, false, false);
    ReceiptModel model(nullptr);
    model.setReceiptType(ReceiptModel::Credit);
    model.setAddress(QStringLiteral("ул. Тестовая, 1"));
    model.addOperation(-1, item(QStringLiteral("Товар 1"), QStringLiteral("100.00")));
    const QString name = model.receiptName();
    // Attached after the receipt is filled, so the log holds only what clean() emits.
    ledgerlytest::SignalLog log(&model);
    model.clean();
    QStringList signalNames = names(log);
    // The reset pair comes from the base item model; it is dropped so that the list covers the
    // receipt's own signals only.
    signalNames.removeAll(QStringLiteral("modelAboutToBeReset"));
    signalNames.removeAll(QStringLiteral("modelReset"));
    QCOMPARE(signalNames, QStringList({"receiptTypeChanged",
                                       "correctionChanged",
                                       "supportLabelsChanged",
                                       "containsLabelsChanged",
                                       "totalAmountChanged",
                                       "receiptNameChanged",
                                       "canChangeOwnerNameChanged",
                                       "canChangeAddressChanged",
                                       "canChangePlaceChanged",
                                       "canChangeBoxIdChanged",
                                       "taxSystemModelChanged",
                                       "taxIndexChanged",
                                       "cashierChanged",
                                       "cashierInnChanged",
                                       "ownerNameChanged",
                                       "addressChanged",
                                       "placeChanged",
                                       "buyerPhoneChanged",
                                       "boxIdChanged",
                                       "industryPropsChanged",
                                       "additionalParamChanged",
                                       "operationCodeChanged",
                                       "operationDtChanged",
                                       "operationParamDataChanged",
                                       "additionalUserParamNameChanged",
                                       "additionalUserParamValChanged",
                                       "buyerNameChanged",
                                       "buyerInnChanged",
                                       "buyerBirthDayChanged",
                                       "buyerCitizenshipChanged",
                                       "buyerDocCodeChanged",
                                       "buyerDocCodeIndexChanged",
                                       "buyerDocDataChanged",
                                       "buyerAddressChanged",
                                       "correctionDateChanged",
                                       "correctionDocNumberChanged"}));
    // The type, and the name made from it, survive. The rows are gone, and the address returns to
    // the registered one in place of the one typed above.
    QCOMPARE(model.receiptName(), name);
    QCOMPARE(model.receiptType(), ReceiptModel::Credit);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.address(), REG_ADDRESS);
}

void TestLedgerlyReceiptModel::requisites()
{
    setRegistration(1, false, false);
    ReceiptModel model(nullptr);
    QCOMPARE(model.address(), REG_ADDRESS);
    QVERIFY(!model.canChangeOwnerName());
    QVERIFY(model.canChangeAddress());

    model.setBuyerBirthDay(QStringLiteral("31.12.1990"));
    QCOMPARE(model.buyerBirthDay(), QStringLiteral("31.12.1990"));
    // Dates are read as day.month.year. Another format does not keep the earlier date but clears
    // it.
    model.setBuyerBirthDay(QStringLiteral("1990-12-31"));
    QCOMPARE(model.buyerBirthDay(), QString());
    model.setOperationDt(QStringLiteral("01.02.2024 10:30"));
    QCOMPARE(model.operationDt(), QStringLiteral("01.02.2024 10:30"));
    model.setOperationCode(300);
    // The code is held in eight bits: 300 - 256 = 44.
    QCOMPARE(model.operationCode(), 44);

    model.setBuyerName(QStringLiteral("Имя"));
    model.setBuyerInn(QStringLiteral("7707083893"));
    model.setBuyerAddress(QStringLiteral("Адрес"));
    QCOMPARE(model.buyerName(), QStringLiteral("Имя"));
    QCOMPARE(model.buyerInn(), QStringLiteral("7707083893"));
    QCOMPARE(model.buyerAddress(), QStringLiteral("Адрес"));

    // Each pair is a document code and its expected index. Spaces around the code are ignored, and
    // a code that is not a known one gives index 0.
    const QList<QPair<QString, int>> docCodes = {
        {" 21 ", 1}, {"40", 14}, {"21A", 0}, {"23", 0}, {"", 0}};
    for (const auto &code : docCodes) {
        model.setBuyerDocCode(code.first);
        QCOMPARE(model.buyerDocCodeIndex(), code.second);
    }

    // Removes the name set above, so the log below starts with the buyer's name absent.
    model.cleanBuyerInfo();
    {
        ledgerlytest::SignalLog log(&model);
        model.setBuyerName(QString());
        // An absent name and an empty one are different states: the first empty name is a change
        // and emits, the second is not.
        QCOMPARE(names(log), QStringList({"buyerNameChanged"}));
        model.setBuyerName(QString());
        QCOMPARE(log.events.size(), 1);
        model.cleanBuyerInfo();
        QCOMPARE(log.events.size(), 1);
        // Absent again: the same empty name is a change.
        model.setBuyerName(QString());
        QCOMPARE(log.events.size(), 2);
    }

    ReceiptOperationalParam param;
    param.setCode(5);
    param.setData(QStringLiteral("данные"));
    model.setOperationalParam(param);
    QCOMPARE(model.operationParamData(), QStringLiteral("данные"));
    {
        ledgerlytest::SignalLog log(&model);
        // A default-constructed parameter removes the whole entry: the key leaves receiptData(),
        // all three of its signals fire, and the code reads as 0.
        model.setOperationalParam(ReceiptOperationalParam());
        QCOMPARE(names(log), QStringList({"operationParamDataChanged", "operationDtChanged",
                                          "operationCodeChanged"}));
        QVERIFY(!model.receiptData().contains(QStringLiteral("operationalParam")));
        QCOMPARE(model.operationCode(), 0);
    }

    // Owner name and, outside automatic mode, the box id stay.
    QSignalSpy boxId(&model, &ReceiptModel::boxIdChanged);
    model.setOwnerName(QStringLiteral("Другой"));
    // The registration fixes the owner name, as canChangeOwnerName() says above, so the setter has
    // no effect.
    QCOMPARE(model.ownerName(), testsupport::sampleRegistration().ownerName());
    model.setBoxId(QStringLiteral("123"));
    QCOMPARE(boxId.count(), 0);

    model.setAddress(QStringLiteral("ул. Тестовая, 1"));
    QCOMPARE(model.address(), QStringLiteral("ул. Тестовая, 1"));
    model.clean();
    QCOMPARE(model.address(), REG_ADDRESS);

    CardPaymentsInfo payments;
    payments.addEmpty();
    model.setCardPayments(payments);
    QCOMPARE(model.cardPayments().payments().size(), 1);
    model.setCardPayments(CardPaymentsInfo());
    // Setting an empty list removes the payments set just before.
    QVERIFY(model.cardPayments().isEmpty());

    QSignalSpy industry(&model, &ReceiptModel::industryPropsChanged);
    model.setIndustryProps(QVariantList());
    // The setter emits even for an empty list on a model that had no industry properties.
    QCOMPARE(industry.count(), 1);
}

// An automatic register registered without a box number takes the receipt's own.
void TestLedgerlyReceiptModel::boxIdInAutomaticMode()
{
    RegData reg = testsupport::sampleRegistration();
    // Both conditions are needed here: automatic mode and an empty registered number make
    // canChangeBoxId() true.
    reg.setAutoMode(true);
    reg.setBoxId(QString());
    CashboxStatus status;
    status.setRegData(reg);
    CashboxStatusWrapper::setStatus(status);
    ReceiptModel model(nullptr);
    QVERIFY(model.canChangeBoxId());
    QSignalSpy boxId(&model, &ReceiptModel::boxIdChanged);
    model.setBoxId(QStringLiteral("A-17"));
    model.setBoxId(QStringLiteral("A-17"));
    // The second call sets the same number, so it emits nothing.
    QCOMPARE(boxId.count(), 1);
    QCOMPARE(model.boxId(), QStringLiteral("A-17"));

    // The correction reason and the internet flag: one signal a change.
    ledgerlytest::SignalLog log(&model);
    model.setCorrectionDateStr(QStringLiteral("15.03.2024"));
    model.setCorrectionIsIndependent(true);
    model.setCorrectionIsIndependent(true);
    model.setInternetPayment(true);
    QCOMPARE(names(log), QStringList({"correctionDateChanged", "correctionIsIndependentChanged",
                                      "internetPaymentChanged"}));
    QCOMPARE(model.correctionDate(), QDate(2024, 3, 15));
    model.cleanCorrectionReason();
    QCOMPARE(model.correctionDateStr(), QString());
}

// The sum texts are the amounts' own texts, which take the decimal comma under ru_RU.
void TestLedgerlyReceiptModel::sumTextsInRussianLocale()
{
    // Changes the default for the whole process, so it has to be undone before the test ends.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    ReceiptModel receipt(nullptr);
    receipt.addOperation(-1, item(QStringLiteral("Товар 1"), QStringLiteral("1234.50")));
    CardPaymentsInfoModel cards(nullptr);
    cards.add();
    cards.setData(cards.index(0, 1), 12.5);
    // All texts are taken while the Russian locale is in force, because the conversion happens
    // when a text is asked for.
    const QStringList texts = {receipt.totalAmount(), receipt.data(receipt.index(0, 1)).toString(),
                               receipt.data(receipt.index(0, 3)).toString(),
                               cards.data(cards.index(0, 1)).toString()};
    // Restored before the comparison: a failed QCOMPARE returns from the test at once and would
    // leave the decimal comma to the tests after it.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(texts, QStringList({"1234,50", "1234,50", "1234,50", "12,50"}));
}

void TestLedgerlyReceiptModel::cardPayments()
{
    CardPaymentsInfoModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 4);
    model.add();
    QCOMPARE(model.rowCount(), 1);
    // A new row has nothing filled in and is marked red. The colour belongs to the row: this check
    // asks column 2, and later ones ask column 0.
    QCOMPARE(model.data(model.index(0, 2), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    // 35 = 1 (selectable) + 2 (editable) + 32 (enabled).
    QCOMPARE(int(model.flags(model.index(0, 1))), 35);
    QCOMPARE(int(model.flags(QModelIndex())), 0);

    QVERIFY(model.setData(model.index(0, 0), 300));
    // The payment way is one byte, so 300 is kept as 300 - 256 = 44; info() returns the same
    // number below.
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 44);
    QVERIFY(model.setData(model.index(0, 1), 12.5));
    // The display role gives text with two decimals, while the edit role gives the plain number
    // for an editor.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("12.50"));
    QCOMPARE(model.data(model.index(0, 1), Qt::EditRole).toDouble(), 12.5);
    QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

    // 256 characters are accepted by setData() but turn the row red, and 255 turn it white again,
    // so the limit is 255 and it is shown by colour, not enforced on entry.
    QVERIFY(model.setData(model.index(0, 2), QString(256, QLatin1Char('a'))));
    QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(model.setData(model.index(0, 2), QString(255, QLatin1Char('a'))));
    QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));

    // Only the edit role writes; a display role write is refused and leaves the cell empty.
    QVERIFY(!model.setData(model.index(0, 3), QStringLiteral("x"), Qt::DisplayRole));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QString());
    QCOMPARE(model.info().payments().first().way(), quint8(44));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Rows 5 and -1 do not exist, so the row stays and no removal is announced.
    model.remove(5);
    model.remove(-1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Сумма оплаты"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    model.remove(0);
    QCOMPARE(removed.count(), 1);
    model.setInfo(CardPaymentsInfo());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 4);
}

void TestLedgerlyReceiptModel::agentData()
{
    AgentDataWrapper w(nullptr);
    QCOMPARE(w.agentFlagIndex(), 0);
    // Zero for no agent, then one bit per kind. The position in this list is the agent flag index,
    // so reordering it would change what an index selects.
    QCOMPARE(codes(w.agentFlagModel()), QList<int>({0, 1, 2, 4, 8, 16, 32, 64}));
    QCOMPARE(w.agentFlagModel().at(2).toMap().value("name").toString(),
             QStringLiteral("БАНК. ПЛ.СУБАГЕНТ"));

    w.setProviderPhones(QStringLiteral(" 7000 , +7001 "));
    // Each number is trimmed and gets a leading plus if it has none: " 7000 , +7001 " becomes
    // "+7000,+7001".
    QCOMPARE(w.providerPhones(), QStringLiteral("+7000,+7001"));
    w.setAgentPhones(QStringLiteral("+7900, 7901,,8"));
    QCOMPARE(w.agentData().agentPhones(), QStringList({"+7900", "+7901", "+", "+8"}));
    w.setOperatorPhones(QStringLiteral("7902"));
    w.setOperatorPhones(QStringLiteral(" "));
    // Blank text empties the list and does not leave one blank number in it.
    QCOMPARE(w.agentData().operatorPhones(), QStringList());

    ledgerlytest::SignalLog log(&w);
    // Index 3 stands for code 4. The flag, its index and both agent questions are announced
    // together.
    w.setAgentFlagIndex(3);
    QCOMPARE(w.agentFlag(), AgentDataWrapper::PayAgent);
    QVERIFY(w.isPayAgent());
    QVERIFY(!w.isBankAgent());
    QCOMPARE(w.agentFlagIndex(), 3);
    QCOMPARE(names(log), QStringList({"agentFlagIndexChanged", "agentFlagChanged",
                                      "isPayAgentChanged", "isBankAgentChanged"}));
    for (int index : {8, -1}) {
        // Selects a real agent first, so that the fall back to NotAgent is a visible change. The
        // list has eight entries, so 8 is one past the end.
        w.setAgentFlagIndex(3);
        w.setAgentFlagIndex(index);
        QCOMPARE(w.agentFlag(), AgentDataWrapper::NotAgent);
    }
    // 5 is not in the list: the wrapper keeps the value as given, while the index falls back to 0.
    w.setAgentFlag(5);
    QCOMPARE(int(w.agentFlag()), 5);
    QCOMPARE(w.agentFlagIndex(), 0);

    log.clear();
    w.setOperatorName(QStringLiteral("Оператор"));
    QCOMPARE(names(log), QStringList({"operatorNameChanged"}));

    const QVariantMap map = {
        {"agentFlag", 16},
        {"providerInn", QStringLiteral(" 7707083893 ")},
        {"providerData", QVariantMap{{"name", "Поставщик"}, {"phones", QStringList{"+7000"}}}},
        {"agentData", QVariantMap{{"operatorName", "Оп"}}}};
    log.clear();
    w.setData(map);
    // setData() replaces the whole state and announces it in 28 signals, although the map holds
    // only four keys.
    QCOMPARE(log.events.size(), 28);
    QCOMPARE(w.agentFlag(), AgentDataWrapper::Attorney);
    // Spaces are kept at this point; agentSave() shows them trimmed when the data is saved.
    QCOMPARE(w.providerInn(), QStringLiteral(" 7707083893 "));
    QCOMPARE(w.providerName(), QStringLiteral("Поставщик"));
    // Neither the name in the map's "agentData" nor the "Оператор" set earlier is present after
    // this load.
    QCOMPARE(w.operatorName(), QString());

    w.setData(QVariantMap());
    QCOMPARE(w.agentFlag(), AgentDataWrapper::NotAgent);
    QCOMPARE(w.providerName(), QString());
}

// Checks that save() validates, emits the map and then finishes, or emits one error and leaves the
// saved map alone.
void TestLedgerlyReceiptModel::agentSave()
{
    AgentDataWrapper w(nullptr);
    QSignalSpy saved(&w, &AgentDataWrapper::saveData);
    QSignalSpy finished(&w, &AgentDataWrapper::finish);
    QSignalSpy errors(&w, &AgentDataWrapper::error);
    w.setProviderInn(QStringLiteral("123"));
    // With no agent flag nothing is checked: the short number "123" does not stop the save, and
    // the saved map is empty.
    QVERIFY(w.save());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toMap(), QVariantMap());
    QCOMPARE(finished.count(), 1);
    QVERIFY(w.toMap().isEmpty());

    w.setAgentFlag(AgentDataWrapper::Attorney);
    // Eleven digits: a taxpayer number has 10 or 12, so the save below fails on it.
    w.setProviderInn(QStringLiteral("77070838931"));
    w.setProviderName(QStringLiteral(" Поставщик "));
    w.setProviderPhones(QStringLiteral("79001234567"));
    w.setOperatorName(QStringLiteral("Оператор"));
    QVERIFY(!w.save());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Некорректный ИНН поставщика"));
    QVERIFY(w.toMap().isEmpty());
    // A failed save emits no data, so the count stays at 1, and toMap() is still empty.
    QCOMPARE(saved.count(), 1);

    w.setProviderInn(QStringLiteral("7707083893 "));
    QVERIFY(w.save());
    QCOMPARE(saved.count(), 2);
    QCOMPARE(finished.count(), 2);
    const QVariantMap map = saved.at(1).at(0).toMap();
    // The map's keys are sorted, so the comparison does not depend on insertion order. An
    // attorney's data has no "agentData" part, even though an operator name is set.
    QCOMPARE(map.keys(), QStringList({"agentFlag", "providerData", "providerInn"}));
    QCOMPARE(map.value("providerInn").toString(), QStringLiteral("7707083893"));
    QCOMPARE(map.value("agentFlag").toInt(), 16);
    QCOMPARE(w.toMap(), map);

    // A payment agent without its phones: the check's own message.
    w.setAgentFlag(AgentDataWrapper::PayAgent);
    QVERIFY(!w.save());
    QCOMPARE(errors.count(), 2);
    QVERIFY(!errors.at(1).at(0).toString().isEmpty());
    w.setAgentPhones(QStringLiteral("79001234567"));
    w.setPayOperatorPhones(QStringLiteral("79001234568"));
    // With the agent's and the payment operator's phones given, the same data passes, and
    // "agentData" appears in the map.
    QVERIFY(w.save());
    QVERIFY(saved.last().at(0).toMap().contains(QStringLiteral("agentData")));
}

// Draws both models through a real view. The receipt gets two types of position, and the card
// table an empty row, which shows the red marking.
void TestLedgerlyReceiptModel::grabs()
{
    ReceiptModel receipt(nullptr);
    receipt.addOperation(-1, item(QStringLiteral("Товар 1"), QStringLiteral("100.00")));
    receipt.addOperation(-1, item(QStringLiteral("Услуга 2"), QStringLiteral("25.50"), 4));
    QVERIFY(grabTable(&receipt, QStringLiteral("receipt-model.png")));

    CardPaymentsInfoModel cards(nullptr);
    cards.add();
    QVERIFY(grabTable(&cards, QStringLiteral("card-payments.png")));
}

// Takes one sale through the real path: log in, receive the status, fill the model, send it with
// the handler, then compare the returned document, the emulator's counter and the daemon's access
// log.
void TestLedgerlyReceiptModel::fromDaemon()
{
    DaemonFixture::Options options;
    options.fiscalised = true;
    options.cycleOpen = true;
    fx_ = std::make_unique<DaemonFixture>();
    // start() runs only if prepare() succeeded, and the fixture's own error text is printed for
    // either failure.
    QVERIFY2(fx_->prepare(options) && fx_->start(), qPrintable(fx_->error()));
    // Has to come after start() and before the login, which connects to this address.
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx_->port());
    {
        LoginHandler login(nullptr);
        QSignalSpy loginned(&login, &LoginHandler::loginned);
        login.login(fx_->suLogin(), fx_->suPassword());
        QVERIFY(loginned.wait(WAIT_MS));
        // The login signal does not mean that the registration has arrived, so the status is
        // polled until its address is filled. The model below is built from that status.
        QTRY_VERIFY_WITH_TIMEOUT(!CashboxStatusWrapper::status().regData().address().isEmpty(),
                                 WAIT_MS);
    }
    ReceiptModel model(nullptr);
    QCOMPARE(model.taxSystemModel(),
             QVariantList({QVariantMap{{"code", 1}, {"name", QStringLiteral("ОСН")}},
                           QVariantMap{{"code", 32}, {"name", QStringLiteral("ПАТЕНТ")}}}));
    QCOMPARE(model.address(), REG_ADDRESS);
    QCOMPARE(model.place(), QStringLiteral("Магазин"));
    QCOMPARE(model.cashier(), SU_NAME);
    model.setAddress(QStringLiteral("ул. Тестовая, 1"));
    QCOMPARE(model.address(), QStringLiteral("ул. Тестовая, 1"));
    model.clean();
    QCOMPARE(model.address(), REG_ADDRESS);

    // Reads the receipt counter from the emulator's state, independent of what the client reports.
    // A missing key would give 0.
    auto receiptNumber = [this] {
        return fx_->emulatorCommand({{"cmd", "state"}})
            .value("state")
            .toObject()
            .value("storage")
            .toObject()
            .value("receiptNumber")
            .toInt();
    };
    const int before = receiptNumber();

    model.setReceiptType(ReceiptModel::Debit);
    model.addOperation(-1, item(QStringLiteral("Товар 1"), QStringLiteral("100.00")));
    model.setTaxIndex(0);
    QCOMPARE(model.receiptData().value("tax").toInt(), 1);
    // Amounts are in hundredths: 15000 at a scale of 100 is 150.00 in cash for a 100.00 receipt;
    // the other four kinds are zero.
    model.setPayments(FixNumber(100, qint64(15000)), FixNumber(100, qint64(0)),
                      FixNumber(100, qint64(0)), FixNumber(100, qint64(0)),
                      FixNumber(100, qint64(0)));
    QCOMPARE(model.cash(), 150.0);
    QString message;
    QVERIFY2(model.validate(message), qPrintable(message));

    ReceiptHandler handler(nullptr);
    QSignalSpy created(&handler, &ReceiptHandler::documentCreated);
    QSignalSpy errors(&handler, &ReceiptHandler::error);
    // This connection empties the model after a successful receipt; the row count of 0 below
    // depends on it.
    connect(&handler, &ReceiptHandler::success, &model, &ReceiptModel::clean);
    handler.receipt(int(model.receiptType()), model.receiptData(), model.cash(), model.card(),
                    model.prepayment(), model.postpayment(), model.barter());
    // Waits for either outcome, so a refusal fails at once with the handler's message and does not
    // use up the whole timeout.
    QTRY_VERIFY_WITH_TIMEOUT(created.count() == 1 || errors.count() > 0, WAIT_MS);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    // The document keeps the cash that stays in the drawer and the change: 100.00 and 50.00.
    const QVariantMap document = created.at(0).at(0).toMap();
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(document)).toJson();
    const QVariantList operations = document.value("operations").toList();
    QVERIFY2(operations.size() == 1, text.constData());
    QCOMPARE(operations.first().toMap().value("name").toString(), QStringLiteral("Товар 1"));
    QCOMPARE(FixNumber(document.value("cash").toMap()).toString(), QStringLiteral("100.00"));
    QCOMPARE(FixNumber(document.value("change").toMap()).toString(), QStringLiteral("50.00"));
    // Exactly one receipt was registered: a repeated request would raise the counter by more than
    // 1.
    QCOMPARE(receiptNumber(), before + 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.receiptType(), ReceiptModel::Debit);
    const QStringList records =
        clienttest::accessRecords(fx_->daemonLog(), QStringLiteral("/receipt.json"),
                                  QStringLiteral("raw=1"), QStringLiteral("externalid"));
    QCOMPARE(records.size(), 1);
    // The request carries the cash handed over, 150.00. The split into 100.00 and 50.00 change
    // appears only in the document that comes back.
    QVERIFY2(records.first().contains(QLatin1String("\"cash\":\"150.00\"")),
             qPrintable(records.first()));
}

void TestLedgerlyReceiptModel::logsHoldNoSecret()
{
    // Without the fixture there is no daemon log and no password to look for, so the test fails
    // here and does not go on to use a null pointer.
    QVERIFY(fx_);
    // Both sides are searched, the daemon's log and the client program's, each covering the login
    // made in fromDaemon().
    const QStringList logs = {fx_->daemonLog(),
                              ledgerlytest::readAll(ledgerlytest::programLogPath())};
    QCOMPARE(ledgerlytest::secretInLogs(logs, fx_->suPassword(), fx_->suPin()), QString());
}

// Supplies main() with an application object, which the table views in grabs() need. The moc file
// is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestLedgerlyReceiptModel)
#include "tst_ledgerlyreceiptmodel.moc"
