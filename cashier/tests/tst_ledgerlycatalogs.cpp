// The catalog models and their item wrappers without a daemon: the cashiers model fed with
// results as the daemon would give them, the cashier wrapper, and the industry requisites model
// and wrapper.

#include "data/coreapiconst.h"
#include "models/cashiersmodel.h"
#include "models/industrypropsmodel.h"
#include "support/ledgerlytestsupport.h"
#include "support/signallog.h"
#include "tests/testsupport.h"
#include "utils/cashiermaps.h"
#include "wrappers/cashierwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QIcon>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QTest>

namespace {

using ledgerlytest::SignalLog;

// The text expected for error code 1. Some tests pass it in the result, others leave the result's
// text empty and still expect it.
const QString NOT_SUPPORTED = QStringLiteral("Команда не поддерживается");
// Unlike a plain check for modelReset, this filter keeps both halves of a reset, so a begin
// without its end would show.
const QStringList MODEL_SIGNALS = {
    "showBusy", "error", "itemSavingError", "itemSaved", "modelAboutToBeReset", "modelReset"};

// A cashier's map as the daemon gives it; permissions < 0 leaves the key out.
QVariantMap cashierMap(int id, const QString &login, int permissions, qlonglong serverId = 0)
{
    // The server id is written as unsigned 32-bit text: -3 becomes "4294967293", and
    // canRemoveCashier checks that the model reads it back as -3. The name is the login in
    // capitals, so "a" is shown as "[a] A".
    QVariantMap map{{"id", id},
                    {"login", login},
                    {"name", login.toUpper()},
                    {"serverId", QString::number(quint32(serverId))}};
    // A missing key and a stored 0 are different cases: without the key the cashier gets the
    // Receipts right, with 0 none at all.
    if (permissions >= 0)
        map.insert("permissions", permissions);
    return map;
}

CoreApiResult okResult(const QVariantMap &data)
{
    return CoreApiResult(CoreApiConst::Ok, QString(), data);
}

CoreTransaction operation(CoreApiConst::RemoteCommand code)
{
    CoreTransaction transaction;
    transaction.setOperation(code);
    return transaction;
}

// Ids 5 (no rights), 3, 1 (no "permissions": the "Receipts" right) and 2 (no rights).
QVariantList sampleLoad()
{
    // The ids come unsorted, so a load has to order them: cashiers with rights first, then those
    // without, by id within each group. 5, 3, 1, 2 becomes 1, 3, 2, 5.
    return {cashierMap(5, "e", 0), cashierMap(3, "c", -1), cashierMap(1, "a", -1),
            cashierMap(2, "b", 0)};
}

// Hands the model a finished download, so no request is sent and the rows are there when the call
// returns. Each load replaces the whole list.
void load(CashiersModel &model, const QVariantList &cashiers)
{
    model.processResult(operation(CoreApiConst::OpDownloadCashiers),
                        okResult({{"cashiers", cashiers}}));
}

// The ids in row order. Most checks of sorting, insertion and removal come down to comparing this
// list.
QList<int> ids(const CashiersModel &model)
{
    QList<int> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), CashiersModel::IdRole).toInt();
    return out;
}

// Gives -1 for an id that is not in the model, which canRemoveCashier() would then take as a row
// out of range.
int rowOf(const CashiersModel &model, int id)
{
    return int(ids(model).indexOf(id));
}

// Both sides premultiplied, as a pixmap keeps them.
QImage iconImage(const QVariant &icon)
{
    return icon.value<QIcon>().pixmap(48, 48).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

// A path that cannot be loaded gives a null image and no error; cashiersLoad compares two
// resources with each other to catch that.
QImage resourceImage(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Starts at methodOffset(), so the signals of base classes are left out. The signatures are in
// Qt's normalised form, such as "error(QString)", and come in the order of declaration, which the
// callers compare as well.
QStringList ownSignals(const QMetaObject &meta)
{
    QStringList out;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            out << QString::fromLatin1(meta.method(i).methodSignature());
    }
    return out;
}

// The defaults make a valid record for fedId "1", so a test changes just the field it is about.
// The date is shown as "05.03.2024" in the table and as "2024-03-05" in the maps.
IndustryProperty industryProp(const QString &fedId, const QDate &date = QDate(2024, 3, 5),
                              const QString &value = QStringLiteral("значение"))
{
    IndustryProperty prop;
    prop.setFedId(fedId);
    prop.setDocDt(date);
    prop.setDocNumber(QStringLiteral("12/3"));
    prop.setValue(value);
    return prop;
}

// In the order in which setPermissions announces them. Eleven rights have a signal of their own,
// while 8191 holds thirteen bits; Cashiers (2048) is one without.
const QStringList PERMISSION_SIGNALS = {"permReceiptsChanged",
                                        "permReportsChanged",
                                        "permSettingsChanged",
                                        "permFiscalizationChanged",
                                        "permReturnReceiptsChanged",
                                        "permWriteSerialChanged",
                                        "permCycleOpenChanged",
                                        "permCycleCloseChanged",
                                        "permCorrectionsChanged",
                                        "permReturnCorrectionsChanged",
                                        "permOfflineNotificationsChanged"};

} // namespace

// Each test builds its own models and wrappers. What they share is the session's cashier, which
// init() sets anew, and the program's log, which grows through the whole run.
class TestLedgerlyCatalogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cashiersLoad();
    void cashiersResults_data();
    void cashiersResults();
    void canRemoveCashier_data();
    void canRemoveCashier();
    void nullItemAndNoModel();

    void cashierWrapperMeta();
    void cashierWrapperSuperUser();
    void cashierWrapperSetters();
    void cashierIsEnabled();
    void cashierWrapperSaveRequest();
    void cashierWrapperLogs();

    void industryModel();
    void industryModelSave_data();
    void industryModelSave();
    void industryWrapper();

    void cleanupTestCase();
};

void TestLedgerlyCatalogs::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
}

// Runs before each test function and each data row. The login and password set here are what
// cashierWrapperSaveRequest expects in the request.
void TestLedgerlyCatalogs::init()
{
    Cashier su;
    su.setId(20);
    su.setLogin(QStringLiteral("su"));
    su.setName(QStringLiteral("СИС. АДМИН"));
    su.setPassword(QStringLiteral("su-secret"));
    su.setPin(1111);
    SessionWrapper::setCashier(su);
}

void TestLedgerlyCatalogs::cleanupTestCase()
{
    // Clears the static session cashier, which init() would otherwise leave set after the last
    // test.
    SessionWrapper::setCashier(Cashier());
    LoggerManager::releaseLog();
}

void TestLedgerlyCatalogs::cashiersLoad()
{
    CashiersModel model(nullptr);
    // The tester rechecks the model's consistency whenever the model signals a change, and in
    // QtTest mode a violation fails the running test. It has to exist before the load to see the
    // reset.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    SignalLog log(&model);
    load(model, sampleLoad());
    QCOMPARE(ids(model), QList<int>({1, 3, 2, 5}));
    // No showBusy:true here: it belongs to reload(), and the result was handed in directly.
    QCOMPARE(log.texts(MODEL_SIGNALS),
             QStringList({"modelAboutToBeReset", "modelReset", "showBusy:false"}));

    // Text and icon by the stored rights alone.
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("[a] A"));
    // Row 1 is id 3, which came without "permissions" and so counts as active; row 2 is id 2 with
    // a stored 0.
    QCOMPARE(iconImage(model.data(model.index(1), Qt::DecorationRole)),
             resourceImage(":/icons/active_cashier_48.png"));
    QCOMPARE(iconImage(model.data(model.index(2), Qt::DecorationRole)),
             resourceImage(":/icons/invalid_cashier_48.png"));
    // If the resources failed to load, both would be null images and equal, and the icon
    // comparisons above could pass without showing anything.
    QVERIFY(resourceImage(":/icons/active_cashier_48.png")
            != resourceImage(":/icons/invalid_cashier_48.png"));

    const QHash<int, QByteArray> roles{{257, "cid"},         {258, "cserverid"}, {259, "clogin"},
                                       {260, "cname"},       {261, "cpassword"}, {262, "cinn"},
                                       {263, "cpermissions"}};
    QCOMPARE(model.roleNames(), roles);
    // Id 1 had no "permissions" key and reads 1, the Receipts right; id 2 had a stored 0 and keeps
    // it.
    QCOMPARE(model.data(model.index(0), 263).toInt(), 1);
    QCOMPARE(model.data(model.index(2), 263).toInt(), 0);
    // The server id is signed and 64 bits wide in the model although it arrives as text.
    QCOMPARE(model.data(model.index(0), 258).typeId(), QMetaType::LongLong);
    // 264 is one past the last role. The checks after it take a role the model does not serve, an
    // invalid index, and row 4 of four rows: each gives an invalid QVariant.
    QVERIFY(!model.data(model.index(0), 264).isValid());
    QVERIFY(!model.data(model.index(0), Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(model.index(4), Qt::DisplayRole).isValid());

    // The super user reads every right, whatever is stored.
    load(model, {cashierMap(20, "su", 4), cashierMap(9, "x", 2)});
    // Both have rights, so the id alone decides and 9 comes before 20.
    QCOMPARE(ids(model), QList<int>({9, 20}));
    QCOMPARE(model.data(model.index(1), 263).toInt(), 8191);
    // The role gives the rights as they work, getItem() the rights as stored. A caller that edits
    // the item therefore starts from 4 and not from 8191.
    QCOMPARE(model.getItem(1).value("permissions").toInt(), 4);
    QCOMPARE(model.getItem(0), CashierMaps::fromMap(cashierMap(9, "x", 2)).toMap());
    QCOMPARE(model.getItem(0).value("login").toString(), QStringLiteral("x"));
    // The same answer on both sides of the range: row -1, and row 2 when there are two rows.
    QVERIFY(model.getItem(-1).isEmpty());
    QVERIFY(model.getItem(2).isEmpty());
}

// Each row starts from "initial", feeds in one result with operation "op" and error code "code" (0
// is success), and gives the ids in row order and the signals that must follow.
void TestLedgerlyCatalogs::cashiersResults_data()
{
    QTest::addColumn<QVariantList>("initial");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("events");

    const QStringList reset = {"modelAboutToBeReset", "modelReset"};
    // A good save announces itemSaved after the reset, so a listener finds the new rows in place,
    // and the busy state ends last.
    const QStringList saved = reset + QStringList{"itemSaved", "showBusy:false"};
    const QStringList done = reset + QStringList{"showBusy:false"};
    const QStringList failedSave = {"itemSavingError:" + NOT_SUPPORTED, "showBusy:false"};
    const QVariantList sample = sampleLoad();
    // 4 has a right, so it follows 3 and comes before the group without rights, 2 and 5.
    QTest::newRow("new active between 3 and 5")
        << sample << int(CoreApiConst::OpSaveCashier) << 0 << cashierMap(4, "d", 1)
        << QList<int>{1, 3, 4, 2, 5} << saved;
    // The same id without rights lands in the second group, between 2 and 5.
    QTest::newRow("new inactive among the inactive")
        << sample << int(CoreApiConst::OpSaveCashier) << 0 << cashierMap(4, "d", 0)
        << QList<int>{1, 3, 2, 4, 5} << saved;
    // A save of a known id replaces the record, so the count stays at four. 3 leaves the group 1,
    // 3 and is sorted in again between 2 and 5.
    QTest::newRow("rights cleared: to the inactive")
        << sample << int(CoreApiConst::OpSaveCashier) << 0 << cashierMap(3, "c", 0)
        << QList<int>{1, 2, 3, 5} << saved;
    // Any right makes a cashier active, not Receipts alone: 5 is given 2 and moves behind 3.
    QTest::newRow("rights given: to the active")
        << sample << int(CoreApiConst::OpSaveCashier) << 0 << cashierMap(5, "e", 2)
        << QList<int>{1, 3, 5, 2} << saved;
    // A refused save touches no row and causes no reset.
    QTest::newRow("save failed") << sample << int(CoreApiConst::OpSaveCashier) << 1 << QVariantMap()
                                 << QList<int>{1, 3, 2, 5} << failedSave;
    // A removal ends without itemSaved, which is kept for saves.
    QTest::newRow("removal of 3") << sample << int(CoreApiConst::OpRemoveCashier) << 0
                                  << QVariantMap{{"cashierId", 3}} << QList<int>{1, 2, 5} << done;
    // A missing "cashierId" reads as 0. Nobody has that id, so the rows stay as they were, yet the
    // reset is still announced.
    QTest::newRow("removal without id, no id 0")
        << sample << int(CoreApiConst::OpRemoveCashier) << 0 << QVariantMap()
        << QList<int>{1, 3, 2, 5} << done;
    // The other side of the same rule: a cashier with id 0 exists, and an answer without an id
    // removes it.
    QTest::newRow("removal without id removes id 0")
        << (QVariantList{cashierMap(0, "zero", 1)} + sample) << int(CoreApiConst::OpRemoveCashier)
        << 0 << QVariantMap() << QList<int>{1, 3, 2, 5} << done;
    // A failed removal is reported through itemSavingError, like a failed save, and not through
    // error.
    QTest::newRow("removal failed") << sample << int(CoreApiConst::OpRemoveCashier) << 1
                                    << QVariantMap() << QList<int>{1, 3, 2, 5} << failedSave;
    // A failed load uses error and leaves the old rows, so the list does not go blank.
    QTest::newRow("load failed") << sample << int(CoreApiConst::OpDownloadCashiers) << 1
                                 << QVariantMap() << QList<int>{1, 3, 2, 5}
                                 << QStringList({"error:" + NOT_SUPPORTED, "showBusy:false"});
    // A result of an operation the model does not handle still ends the busy state.
    QTest::newRow("other operation")
        << sample << int(CoreApiConst::OpGetStatus) << 0 << QVariantMap() << QList<int>{1, 3, 2, 5}
        << QStringList({"showBusy:false"});
}

void TestLedgerlyCatalogs::cashiersResults()
{
    QFETCH(QVariantList, initial);
    QFETCH(int, op);
    QFETCH(int, code);
    QFETCH(QVariantMap, data);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, events);

    CashiersModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Loaded before the log is attached, so that only the signals of the tested result are
    // compared.
    load(model, initial);
    SignalLog log(&model);
    // The failing result has an empty text. The message the rows expect is therefore supplied for
    // code 1 further on and not by this test.
    const CoreApiResult result =
        code == 0 ? okResult(data) : CoreApiResult(CoreApiConst::ErrorCode(code), QString(), data);
    model.processResult(operation(CoreApiConst::RemoteCommand(op)), result);
    QCOMPARE(ids(model), rows);
    QCOMPARE(log.texts(MODEL_SIGNALS), events);
}

void TestLedgerlyCatalogs::canRemoveCashier_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("removable");
    // The column holds a cashier's id, but -1 and -2 stand for rows that do not exist; the test
    // turns them into row numbers.
    QTest::newRow("su") << 20 << false;
    // A positive server id blocks the removal; -3 and 0 in the next rows do not.
    QTest::newRow("server id 7") << 7 << false;
    QTest::newRow("server id -3") << 8 << true;
    QTest::newRow("server id 0") << 9 << true;
    QTest::newRow("inactive, server id 0") << 10 << true;
    // The login is compared with regard to case, so "SU" is an ordinary cashier and can be
    // removed.
    QTest::newRow("login SU is not su") << 11 << true;
    QTest::newRow("row -1") << -1 << false;
    // -2 means the row just past the end, whose number is known only once the model is loaded.
    QTest::newRow("row rowCount") << -2 << false;
}

void TestLedgerlyCatalogs::canRemoveCashier()
{
    QFETCH(int, id);
    QFETCH(bool, removable);
    CashiersModel model(nullptr);
    load(model, {cashierMap(20, "su", 1), cashierMap(7, "s", 1, 7), cashierMap(8, "n", 1, -3),
                 cashierMap(9, "z", 1), cashierMap(10, "i", 0), cashierMap(11, "SU", 1)});
    QCOMPARE(model.rowCount(), 6);
    // Rows are looked up by id because sorting moves them: id 10 has no rights and ends up last,
    // after 7, 8, 9, 11 and 20.
    const int row = id == -1 ? -1 : id == -2 ? model.rowCount() : rowOf(model, id);
    // Makes sure that the value behind the "server id -3" case is really negative after its way
    // through unsigned text. Read as 4294967293 it would be positive and block the removal.
    if (id == 8)
        QCOMPARE(model.data(model.index(row), CashiersModel::ServerIdRole).toLongLong(), -3);
    QCOMPARE(model.canRemoveCashier(row), removable);
}

void TestLedgerlyCatalogs::nullItemAndNoModel()
{
    CashiersModel model(nullptr);
    SignalLog log(&model);
    model.saveItem(nullptr);
    // The error comes before saveItem() returns, with no busy signals around it.
    QCOMPARE(log.texts(), QStringList({QStringLiteral("itemSavingError:Нулевой блок")}));

    // A removal of a row that does not exist: nothing at all.
    load(model, sampleLoad());
    log.clear();
    model.removeCashier(-1);
    model.removeCashier(model.rowCount());
    // Runs the event loop for a moment, so that a queued signal or a request sent by mistake would
    // reach the log.
    QTest::qWait(50);
    QCOMPARE(log.texts(), QStringList());

    CashierWrapper wrapper(nullptr);
    SignalLog wrapperLog(&wrapper);
    wrapper.save();
    // The wrapper refuses by itself and does not go busy, so a dialog has no busy state to undo.
    QCOMPARE(wrapperLog.texts(), QStringList({QStringLiteral("error:Нет модели данных")}));
}

void TestLedgerlyCatalogs::cashierWrapperMeta()
{
    // The order counts. The list is compared with the declared properties, with the declared
    // signals and with the sequence in which setCashier emits. A new property has to go into the
    // same place in all of them.
    const QStringList properties = {"cashierData",
                                    "id",
                                    "serverId",
                                    "login",
                                    "name",
                                    "password",
                                    "inn",
                                    "permissions",
                                    "permReceipts",
                                    "permReports",
                                    "permSettings",
                                    "permFiscalization",
                                    "permReturnReceipts",
                                    "permWriteSerial",
                                    "permCycleOpen",
                                    "permCycleClose",
                                    "permCorrections",
                                    "permReturnCorrections",
                                    "permOfflineNotifications",
                                    "isSu",
                                    "cashierIsEnabled"};
    const QMetaObject &meta = CashierWrapper::staticMetaObject;
    QStringList names;
    QStringList expectedSignals;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        names << QString::fromLatin1(property.name());
        // Ties each property to the signal named after it. A property without a notify signal, or
        // with that of a neighbour, would leave bound views stale.
        QCOMPARE(QString::fromLatin1(property.notifySignal().name()),
                 names.last() + QStringLiteral("Changed"));
        // The first 19 properties can be written; the last two, isSu and cashierIsEnabled, are
        // derived from the other data and read-only.
        QCOMPARE(property.isWritable(), i < meta.propertyOffset() + 19);
        expectedSignals << names.last() + QStringLiteral("Changed()");
    }
    QCOMPARE(names, properties);
    // Comparing whole lists also means that the class declares no signal beyond those of its
    // properties.
    QCOMPARE(ownSignals(meta), expectedSignals);
    QCOMPARE(meta.property(meta.indexOfProperty("serverId")).typeId(), QMetaType::LongLong);
    QCOMPARE(ownSignals(BaseCatalogItemWrapper::staticMetaObject),
             QStringList({"showBusy(bool)", "error(QString)", "saved()"}));

    // setCashier announces every property in that order.
    CashierWrapper wrapper(nullptr);
    SignalLog log(&wrapper);
    wrapper.setCashier(Cashier(cashierMap(4, "d", 1)));
    QStringList changed;
    for (const QString &name : properties)
        changed << name + QStringLiteral("Changed");
    QCOMPARE(log.names(), changed);
}

void TestLedgerlyCatalogs::cashierWrapperSuperUser()
{
    CashierWrapper wrapper(nullptr);
    // 3 is Receipts (1) and Reports (2). The stored value stays apart from the read one, which is
    // 8191 for this cashier.
    wrapper.setData(cashierMap(20, "su", 3));
    QVERIFY(wrapper.isSu());
    QCOMPARE(wrapper.permissions(), 8191);
    SignalLog log(&wrapper);
    wrapper.setPermReceipts(false);
    // The change is announced although both getters return what they did before, since the stored
    // set did change: 3 without 1 is 2.
    QCOMPARE(log.names(), QStringList({"permReceiptsChanged", "permissionsChanged"}));
    QVERIFY(wrapper.permReceipts());
    QCOMPARE(wrapper.permissions(), 8191);
    QCOMPARE(wrapper.cashierData().value("permissions").toInt(), 2);

    // The right reads true, so clearing it again announces it again; the whole set as read
    // (8191) is no change.
    log.clear();
    wrapper.setPermReceipts(false);
    wrapper.setPermReceipts(true);
    wrapper.setPermissions(8191);
    QCOMPARE(log.names(), QStringList({"permReceiptsChanged", "permissionsChanged"}));
    // Setters compare with the value as read. setPermReceipts(true) found true already, so it
    // stored nothing and the cleared bit did not come back.
    QCOMPARE(wrapper.cashierData().value("permissions").toInt(), 2);

    // isSu is the login alone: id 20 under another login is not.
    wrapper.setData(cashierMap(20, "admin", 3));
    QVERIFY(!wrapper.isSu());
    // Full rights are still read here with the login "admin", so they do not depend on isSu().
    QCOMPARE(wrapper.permissions(), 8191);
}

void TestLedgerlyCatalogs::cashierWrapperSetters()
{
    CashierWrapper wrapper(nullptr);
    // -1 leaves "permissions" out of the map, and the wrapper falls back to Receipts (1), as the
    // model does.
    wrapper.setData(cashierMap(4, "d", -1));
    QCOMPARE(wrapper.permissions(), 1);
    QVERIFY(wrapper.permReceipts());
    QVERIFY(!wrapper.permReports());

    SignalLog log(&wrapper);
    wrapper.setPermissions(1);
    QCOMPARE(log.names(), QStringList());
    wrapper.setPermissions(1 | 2048);
    // Changing the set announces all eleven rights without looking at which of them moved: from 1
    // to 2049 none of these did, as only 2048 was added.
    QCOMPARE(log.names(), QStringList({"permissionsChanged"}) + PERMISSION_SIGNALS);
    QCOMPARE(wrapper.permissions(), 2049);

    // Each right on its own; Cashiers (2048) passes through untouched.
    log.clear();
    wrapper.setPermOfflineNotifications(true);
    // The second call finds the right already set and stays silent, hence three pairs of signals
    // below for four calls.
    wrapper.setPermOfflineNotifications(true);
    wrapper.setPermReports(true);
    wrapper.setPermReceipts(false);
    QCOMPARE(log.names(), QStringList({"permOfflineNotificationsChanged", "permissionsChanged",
                                       "permReportsChanged", "permissionsChanged",
                                       "permReceiptsChanged", "permissionsChanged"}));
    // Starting from 2049, adding 1024 and 2 and clearing 1 gives 3074. A setter that rebuilt the
    // set from the eleven rights would lose 2048 here.
    QCOMPARE(wrapper.permissions(), 1024 | 2048 | 2);
    QCOMPARE(wrapper.toMap().value("permissions").toInt(), 1024 | 2048 | 2);

    // Fields: only the field's own signal, and nothing for the value held.
    log.clear();
    // The wrapper holds login "d", id 4 and server id 0, so the first call of each of these pairs
    // must emit nothing.
    wrapper.setLogin(QStringLiteral("d"));
    wrapper.setLogin(QStringLiteral("dd"));
    wrapper.setName(QStringLiteral("Д"));
    wrapper.setPassword(QStringLiteral("pw"));
    wrapper.setInn(QStringLiteral("7707083893"));
    wrapper.setId(4);
    wrapper.setId(6);
    wrapper.setServerId(0);
    wrapper.setServerId(-3);
    QCOMPARE(log.names(), QStringList({"loginChanged", "nameChanged", "passwordChanged",
                                       "innChanged", "idChanged", "serverIdChanged"}));
    QCOMPARE(wrapper.serverId(), -3);
    QCOMPARE(wrapper.id(), 6);
    QCOMPARE(wrapper.login(), QStringLiteral("dd"));
    QCOMPARE(wrapper.name(), QStringLiteral("Д"));
    QCOMPARE(wrapper.password(), QStringLiteral("pw"));
    QCOMPARE(wrapper.inn(), QStringLiteral("7707083893"));

    // Through the property system, as a dialog binds.
    QVERIFY(wrapper.setProperty("permCycleOpen", true));
    QVERIFY(wrapper.property("permCycleOpen").toBool());
    // 64 is added to the 3074 from before, which gives 3138.
    QCOMPARE(wrapper.property("permissions").toInt(), 1024 | 2048 | 2 | 64);
}

void TestLedgerlyCatalogs::cashierIsEnabled()
{
    CashiersModel model(nullptr);
    CashierWrapper wrapper(nullptr);
    // Server id 1 alone disables the cashier, even with no model set. After it is put to 0 the
    // wrapper is enabled.
    wrapper.setData(cashierMap(4, "d", 1, 1));
    QVERIFY(!wrapper.cashierIsEnabled());
    wrapper.setServerId(0);
    QVERIFY(wrapper.cashierIsEnabled());

    SignalLog log(&wrapper);
    wrapper.setModel(&model);
    // Setting a model announces this one property because the answer depends on the model: with
    // one, the login "su" is not enabled.
    QCOMPARE(log.names(), QStringList({"cashierIsEnabledChanged"}));
    QCOMPARE(wrapper.model(), &model);
    QVERIFY(wrapper.cashierIsEnabled());
    wrapper.setLogin(QStringLiteral("su"));
    QVERIFY(!wrapper.cashierIsEnabled());
    wrapper.setServerId(1);
    // The login goes back to "d", so the server id 1 is the only thing left that disables the
    // cashier.
    wrapper.setLogin(QStringLiteral("d"));
    QVERIFY(!wrapper.cashierIsEnabled());
    // Just a positive server id counts; negative ones are treated like 0, as in canRemoveCashier.
    wrapper.setServerId(-5);
    QVERIFY(wrapper.cashierIsEnabled());

    // The same model twice: every save answer reaches the wrapper twice.
    wrapper.setModel(&model);
    log.clear();
    model.processResult(operation(CoreApiConst::OpSaveCashier),
                        CoreApiResult(CoreApiConst::ErrorCode(1), NOT_SUPPORTED));
    QCOMPARE(log.texts(), QStringList({"showBusy:false", "error:" + NOT_SUPPORTED, "showBusy:false",
                                       "error:" + NOT_SUPPORTED}));

    // A good save answer: saved after the busy state ends.
    CashierWrapper other(nullptr);
    other.setModel(&model);
    SignalLog otherLog(&other);
    model.processResult(operation(CoreApiConst::OpSaveCashier), okResult(cashierMap(4, "d", 1)));
    QCOMPARE(otherLog.texts(), QStringList({"showBusy:false", "saved"}));

    // A model that goes away leaves the wrapper without one.
    {
        // The inner scope destroys the model while the wrapper still refers to it, so the wrapper
        // must notice this by itself.
        CashiersModel shortLived(nullptr);
        other.setModel(&shortLived);
    }
    QCOMPARE(other.model(), nullptr);
    other.setLogin(QStringLiteral("su"));
    // Without a model the login "su" does not disable the cashier; the same login was refused
    // above while a model was set.
    QVERIFY(other.cashierIsEnabled());
    // Drops the signals of setLogin, since the next check compares the whole log.
    otherLog.clear();
    other.save();
    QCOMPARE(otherLog.texts(), QStringList({QStringLiteral("error:Нет модели данных")}));
}

void TestLedgerlyCatalogs::cashierWrapperSaveRequest()
{
    CashierWrapper wrapper(nullptr);
    QVariantMap map = cashierMap(4, "d", 5);
    map.insert("password", "pw4");
    map.insert("pin", "4444");
    wrapper.setData(map);

    // Without a model the request is still built, with operation, data and uid, but it carries no
    // login or password to sign in with.
    const CoreTransaction bare = wrapper.saveTransaction();
    QCOMPARE(int(bare.operation()), 0x2006);
    QVERIFY(bare.cashierLogin().isEmpty());
    QVERIFY(bare.cashierPassword().isEmpty());
    // The parameters are the cashier's map itself and not wrapped in a "cashier" key.
    QCOMPARE(bare.params(), wrapper.toMap());
    QVERIFY(!bare.uid().isEmpty());

    CashiersModel model(nullptr);
    wrapper.setModel(&model);
    const CoreTransaction withModel = wrapper.saveTransaction();
    // With a model set, the request signs in as the session's cashier from init().
    QCOMPARE(withModel.cashierLogin(), QStringLiteral("su"));
    QCOMPARE(withModel.cashierPassword(), QStringLiteral("su-secret"));
    // The password in the parameters belongs to the cashier being saved and must not be mixed up
    // with the session's password in the same request.
    QCOMPARE(withModel.params().value("password").toString(), QStringLiteral("pw4"));
    QCOMPARE(withModel.params().value("pin").toString(), QStringLiteral("4444"));
    // Each call builds a new request with a uid of its own, even for unchanged data.
    QVERIFY(withModel.uid() != bare.uid());
}

void TestLedgerlyCatalogs::cashierWrapperLogs()
{
    // The log is shared by the whole run. The counts below hold only for text added after this
    // point, so the earlier part is cut off by its length.
    const QString before = ledgerlytest::readAll(ledgerlytest::programLogPath());
    CashierWrapper wrapper(nullptr);
    QVariantMap map = cashierMap(4, "d", 5);
    map.insert("password", "Wrapper-Secret-41");
    map.insert("pin", "4931");
    wrapper.setData(map);
    wrapper.setPassword(QStringLiteral("Wrapper-Secret-42"));
    wrapper.setName(QStringLiteral("Logged Name"));

    // The file is read again until the line of the last call, setName, is there; checking sooner
    // could miss lines not yet written.
    QString added;
    QTRY_VERIFY_WITH_TIMEOUT(
        (added = ledgerlytest::readAll(ledgerlytest::programLogPath()).mid(before.size()))
            .contains(QLatin1String("CashierWrapper::setName(")),
        10000);
    // One line each: the constructor, parseMap and setCashierData (before the change),
    // setCashier (after it), the two setters (before their change).
    for (const char *function : {"CashierWrapper::CashierWrapper(", "CashierWrapper::parseMap(",
                                 "CashierWrapper::setCashierData(", "CashierWrapper::setCashier(",
                                 "CashierWrapper::setPassword(", "CashierWrapper::setName("})
        QVERIFY2(added.count(QLatin1String(function)) == 1, function);
    // Each line should lead back to its source, so the file name of the wrapper has to be logged
    // too.
    QVERIFY(added.contains(QLatin1String("cashierwrapper.cpp")));
    QVERIFY(added.contains(QLatin1String("\"password\": \"***\"")));
    QVERIFY(added.contains(QLatin1String("\"pin\": \"***\"")));
    // The common prefix covers both passwords: -41 from the map and -42 from setPassword.
    QVERIFY(!added.contains(QLatin1String("Wrapper-Secret-4")));
    QVERIFY(!added.contains(QLatin1String("4931")));
}

void TestLedgerlyCatalogs::industryModel()
{
    IndustryPropsModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    SignalLog log(&model);
    // Insertions are watched along with resets, because addItem and setItem announce an added row
    // in different ways.
    const QStringList rowSignals = {"modelAboutToBeReset", "modelReset", "rowsAboutToBeInserted",
                                    "rowsInserted"};

    model.setProps({industryProp("1"), industryProp("2", QDate())});
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("05.03.2024"));
    // The date is handed out as ready text and not as a QDate, which a view would format by its
    // own locale.
    QCOMPARE(model.data(model.index(0, 1)).typeId(), QMetaType::QString);
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("12/3"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("значение"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString());
    // A null date gives a valid but empty string, so the cell is blank and still counts as data.
    QVERIFY(model.data(model.index(1, 1)).isValid());
    // The model serves the display role alone: nothing for editing, and nothing past the last
    // column or row.
    QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(0, 4)).isValid());
    QVERIFY(!model.data(model.index(2, 0)).isValid());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("ФОИВ ИД"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата ДО"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Номер ДО"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(),
             QStringLiteral("Значение отраслевого реквизита"));
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // Out of range: append through a reset, remove nothing.
    log.clear();
    const IndustryProperty fifth = industryProp("5");
    // Index 5 with two rows does not pad the list: the record is appended as row 2.
    model.setItem(5, fifth);
    QCOMPARE(log.names(rowSignals), QStringList({"modelAboutToBeReset", "modelReset"}));
    QCOMPARE(model.count(), 3);
    QVERIFY(model.propAt(2) == fifth);
    model.removeItem(2);
    QCOMPARE(model.count(), 2);
    log.clear();
    // Two rows are left, so row 2 is now out of range, and neither call may signal anything.
    model.removeItem(2);
    model.removeItem(-1);
    QCOMPARE(log.names(rowSignals), QStringList());
    // A negative index appends as well; only an index within the range, like 0 below, replaces a
    // record and keeps the count.
    model.setItem(-1, industryProp("6"));
    QCOMPARE(model.count(), 3);
    QCOMPARE(model.propAt(2).fedId(), QStringLiteral("6"));
    model.setItem(0, industryProp("7"));
    QCOMPARE(model.propAt(0).fedId(), QStringLiteral("7"));
    QCOMPARE(model.count(), 3);

    // addItem on three rows announces row 3 alone.
    log.clear();
    model.addItem(industryProp("8"));
    QCOMPARE(log.names(rowSignals), QStringList({"rowsAboutToBeInserted", "rowsInserted"}));
    // The log was cleared, so event 0 is rowsAboutToBeInserted. Argument 0 is the parent; 1 and 2
    // are the first and last new row, both 3.
    QCOMPARE(log.events.at(0).args.at(1).toInt(), 3);
    QCOMPARE(log.events.at(0).args.at(2).toInt(), 3);
    QCOMPARE(model.count(), 4);

    // Maps: an empty one for a row without value; item and propAt out of range.
    model.setProps({industryProp("1"), industryProp("2", QDate(2024, 3, 5), QString())});
    const QVariantMap first{{"fedId", "1"},
                            {"date", "2024-03-05"},
                            {"docNumber", "12/3"},
                            {"value", QStringLiteral("значение")}};
    // The second record has an id, a date and a number but no value, and that alone turns its map
    // into an empty one. It keeps its place, so positions still match the rows.
    QCOMPARE(model.propsList(), QVariantList({first, QVariantMap()}));
    QCOMPARE(model.item(0), first);
    QVERIFY(model.item(2).isEmpty());
    QVERIFY(model.item(-1).isEmpty());
    QVERIFY(model.propAt(7) == IndustryProperty());
    QCOMPARE(model.props().size(), 2);

    // setPropsList from maps; an element that is no map gives an empty record.
    model.setPropsList({first, QVariant(5)});
    QCOMPARE(model.count(), 2);
    // The map of a record turns back into an equal record, so passing the list out and in again
    // loses nothing.
    QVERIFY(model.propAt(0) == industryProp("1"));
    QVERIFY(model.propAt(1) == IndustryProperty());

    // setProps with the model's own list still resets; clean empties.
    log.clear();
    // Replacing the list with an equal one is not skipped, so views are refreshed each time.
    model.setProps(model.props());
    QCOMPARE(log.names(rowSignals), QStringList({"modelAboutToBeReset", "modelReset"}));
    model.clean();
    QCOMPARE(model.count(), 0);
}

void TestLedgerlyCatalogs::industryModelSave_data()
{
    QTest::addColumn<QList<IndustryProperty>>("props");
    QTest::addColumn<QStringList>("events");
    const QString bad99 =
        QStringLiteral("error:Реквизит 1262 (идентификатор ФОИВ) имеет некорректное значение 99");
    // An empty list is no error: it is saved and finished like a filled one.
    QTest::newRow("empty") << QList<IndustryProperty>() << QStringList({"saveData", "finish"});
    QTest::newRow("all valid") << QList<IndustryProperty>{industryProp("1"), industryProp("72")}
                               << QStringList({"saveData", "finish"});
    // The check stops at the first bad record: 99 is reported, 0 is not, and neither saveData nor
    // finish follows.
    QTest::newRow("second and third invalid")
        << QList<IndustryProperty>{industryProp("1"), industryProp("99"), industryProp("0")}
        << QStringList({bad99});
    // The message ends with the bad value, which is empty for a null date; the space before it
    // remains.
    QTest::newRow("no date")
        << QList<IndustryProperty>{industryProp("1", QDate())}
        << QStringList({"error:Реквизит 1263 (дата документа основания) имеет некорректное "
                        "значение "});
    // Both the id and the date are missing here, and the id is reported, so it is checked first.
    QTest::newRow("empty record is not allowed")
        << QList<IndustryProperty>{IndustryProperty()}
        << QStringList({"error:Реквизит 1262 (идентификатор ФОИВ) имеет некорректное значение "});
}

void TestLedgerlyCatalogs::industryModelSave()
{
    QFETCH(QList<IndustryProperty>, props);
    QFETCH(QStringList, events);
    IndustryPropsModel model(nullptr);
    model.setProps(props);
    SignalLog log(&model);
    model.save();
    QCOMPARE(log.texts({"saveData", "error", "finish"}), events);
    // Only the successful rows emit saveData first, and its argument must be the list that
    // propsList() gives.
    if (events.first() == QLatin1String("saveData"))
        QCOMPARE(log.events.first().args.first().toList(), model.propsList());
    // Saving reads the records and does not change them, whether or not the check passed.
    QCOMPARE(model.props(), props);

    // The error is queued and caught by its normalised signature.
    QCOMPARE(ownSignals(IndustryPropsModel::staticMetaObject),
             QStringList({"saveData(QVariantList)", "error(QString)", "finish()"}));
}

void TestLedgerlyCatalogs::industryWrapper()
{
    QCOMPARE(ownSignals(IndustryPropertyWrapper::staticMetaObject),
             QStringList({"propChanged()", "fedIdChanged()", "docDtChanged()", "docNumberChanged()",
                          "valueChanged()", "isValidChanged()"}));
    IndustryPropertyWrapper wrapper(nullptr);
    // A new wrapper gives an empty map, an empty date text and is not valid.
    QVERIFY(wrapper.prop().isEmpty());
    QCOMPARE(wrapper.docDt(), QString());
    QVERIFY(!wrapper.isValid());
    SignalLog log(&wrapper);

    // The date is passed in as day.month.year, the form the model's cells use.
    wrapper.setDocDt(QStringLiteral("01.02.2023"));
    QCOMPARE(wrapper.docDt(), QStringLiteral("01.02.2023"));
    QCOMPARE(log.names(), QStringList({"docDtChanged", "propChanged", "isValidChanged"}));
    log.clear();
    wrapper.setDocDt(QStringLiteral("01.02.2023"));
    QCOMPARE(log.names(), QStringList());

    wrapper.setFedId(QStringLiteral("12"));
    wrapper.setFedId(QStringLiteral("12"));
    wrapper.setDocNumber(QStringLiteral("№ 7"));
    wrapper.setValue(QStringLiteral("v"));
    // Each change brings its own signal and then these two. isValidChanged does not mean that the
    // answer changed: counting the date above it comes four times while validity goes from false
    // to true.
    QCOMPARE(log.names(), QStringList({"fedIdChanged", "propChanged", "isValidChanged",
                                       "docNumberChanged", "propChanged", "isValidChanged",
                                       "valueChanged", "propChanged", "isValidChanged"}));
    QVERIFY(wrapper.isValid());
    const QVariantMap map{
        {"fedId", "12"}, {"date", "2023-02-01"}, {"docNumber", "№ 7"}, {"value", "v"}};
    // The map holds the date in ISO form, so "01.02.2023" becomes "2023-02-01".
    QCOMPARE(wrapper.prop(), map);

    log.clear();
    // A map equal to the one held is ignored, which keeps a two-way binding from going round in
    // circles.
    wrapper.setProp(map);
    QCOMPARE(log.names(), QStringList());
    QVariantMap other = map;
    other.insert("value", "w");
    wrapper.setProp(other);
    // Only the value differs, yet all four fields are announced, and propChanged and
    // isValidChanged come once after them.
    QCOMPARE(log.names(), QStringList({"fedIdChanged", "docDtChanged", "docNumberChanged",
                                       "valueChanged", "propChanged", "isValidChanged"}));
    QCOMPARE(wrapper.value(), QStringLiteral("w"));

    // A text that is no date gives a null date: an empty cell, and not valid.
    log.clear();
    // February has no 31st day. The old date is dropped and not kept, so a mistyped date makes the
    // record invalid.
    wrapper.setDocDt(QStringLiteral("31.02.2023"));
    QCOMPARE(wrapper.docDt(), QString());
    QVERIFY(!wrapper.isValid());
    QCOMPARE(log.names(), QStringList({"docDtChanged", "propChanged", "isValidChanged"}));
    // A good date set through the property system repairs the record after the failed one.
    QVERIFY(wrapper.setProperty("docDt", QStringLiteral("05.03.2024")));
    QCOMPARE(wrapper.property("docDt").toString(), QStringLiteral("05.03.2024"));
}

// The icon tests build pixmaps and need the application object that QTEST_MAIN creates.
QTEST_MAIN(TestLedgerlyCatalogs)
#include "tst_ledgerlycatalogs.moc"
