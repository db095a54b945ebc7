// The cashiers model and the cashier wrapper against the real daemon (DaemonFixture): the list
// the register's table gives, a save and a removal the daemon refuses, the access lines they
// leave, a model deleted while its request is held, and what reaches the logs.

#include "client/tests/support/clienttestsupport.h"
#include "models/cashiersmodel.h"
#include "support/ledgerlytestsupport.h"
#include "support/signallog.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "utils/logsafe.h"
#include "wrappers/cashierwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QListView>
#include <QTest>

#include <memory>

namespace {

using ledgerlytest::SignalLog;

// Upper bound in milliseconds for each wait on the daemon, not a delay: the waits poll and return
// as soon as their condition holds.
constexpr int WAIT_MS = 60000;
const QString NOT_SUPPORTED = QStringLiteral("Команда не поддерживается");
const QString KASSIR_NAME = QStringLiteral("Кассир Иванова");
const QString NEW_PASSWORD = QStringLiteral("Np-8h3Kq-new");
// Filter for SignalLog::texts. Without it a reset would also bring modelAboutToBeReset into the
// compared lists.
const QStringList MODEL_SIGNALS = {"showBusy", "error", "itemSavingError", "itemSaved",
                                   "modelReset"};

// The password is derived from the id, so id 3 gets "pw-3-table". Permissions are a bit set, and 0
// makes a cashier without rights.
Cashier tableCashier(int id, const QString &login, const QString &name, int permissions, int pin)
{
    Cashier cashier;
    cashier.setId(id);
    cashier.setLogin(login);
    cashier.setName(name);
    cashier.setPassword(QStringLiteral("pw-%1-table").arg(id));
    cashier.setPin(pin);
    cashier.setPermissions(Cashier::Permissions::fromInt(quint32(permissions)));
    return cashier;
}

// Premultiplied, as a pixmap keeps it.
QImage iconImage(const QVariant &icon)
{
    // QImage equality needs the same format on both sides, so the icon and the resource it is
    // compared with are brought to one.
    return icon.value<QIcon>().pixmap(48, 48).toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// One daemon serves all the tests, and Qt Test runs the slots in the order of declaration. That
// order matters: saveRefused and removeRefused each expect exactly one record of their request in
// the daemon's log, and accessLinesAndLogs reads what the earlier tests left there. A new test
// that saves or removes a cashier belongs after them.
class TestLedgerlyCashiers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reload();
    void saveRefused();
    void removeRefused();
    void saveDuringReload();
    void deletedWhileHeld();
    void accessLinesAndLogs();
    void cleanupTestCase();

private:
    // Reloads a model and waits for its end.
    static bool reloaded(CashiersModel &model)
    {
        // The log is attached before reload(), which emits showBusy:true at once; the later false
        // marks the end. A failed load ends with false too, so true here does not mean that rows
        // came, and callers check the row count themselves.
        SignalLog log(&model);
        model.reload();
        return QTest::qWaitFor([&log]() { return log.texts().contains("showBusy:false"); },
                               WAIT_MS);
    }

    // Owns the daemon from initTestCase to cleanupTestCase.
    std::unique_ptr<DaemonFixture> fx_;
};

void TestLedgerlyCashiers::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    DaemonFixture::Options options;
    options.fiscalised = true;
    // Both cashiers are keyed in the table by their own id: 3 has the Receipts right, 7 has none.
    // The loads below give two rows, 3 and su (20), so 7 covers a cashier without rights who stays
    // out of the list.
    options.state = [](EmuState &state) {
        state.cashiers.insert(
            3, tableCashier(3, QStringLiteral("kassir"), KASSIR_NAME, Cashier::Receipts, 3303)
                   .toCatalogRecord());
        state.cashiers.insert(
            7, tableCashier(7, QStringLiteral("nobody"), QStringLiteral("Без прав"), 0, 7707)
                   .toCatalogRecord());
    };
    fx_ = std::make_unique<DaemonFixture>();
    QVERIFY2(fx_->prepare(options) && fx_->start(), qPrintable(fx_->error()));
    // Address and session cashier are set for the whole process, since the models below are given
    // neither.
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx_->port());
    SessionWrapper::setCashier(fx_->suCashier());
}

void TestLedgerlyCashiers::cleanupTestCase()
{
    // The session's cashier is static and would outlive the fixture, so it is cleared by hand.
    SessionWrapper::setCashier(Cashier());
    fx_.reset();
    LoggerManager::releaseLog();
}

void TestLedgerlyCashiers::reload()
{
    CashiersModel model(nullptr);
    SignalLog log(&model);
    model.reload();
    // Only the busy state is announced before reload() returns; the rest arrives while the wait
    // below runs the event loop.
    QCOMPARE(log.texts(), QStringList({"showBusy:true"}));
    QTRY_VERIFY_WITH_TIMEOUT(log.texts().contains("showBusy:false"), WAIT_MS);
    QCOMPARE(log.texts(MODEL_SIGNALS),
             QStringList({"showBusy:true", "modelReset", "showBusy:false"}));

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(),
             QStringLiteral("[kassir] ") + KASSIR_NAME);
    QCOMPARE(model.data(model.index(0), CashiersModel::IdRole).toInt(), 3);
    QCOMPARE(model.data(model.index(1), Qt::DisplayRole).toString(),
             QStringLiteral("[su] СИС. АДМИН"));
    QCOMPARE(model.data(model.index(1), CashiersModel::IdRole).toInt(), 20);
    const QImage active = QImage(":/icons/active_cashier_48.png")
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(iconImage(model.data(model.index(row), Qt::DecorationRole)), active);
        // The daemon's list carries no password.
        QCOMPARE(model.data(model.index(row), CashiersModel::PasswordRole).toString(), QString());
    }
    QCOMPARE(model.data(model.index(0), CashiersModel::PermissionsRole).toInt(), 1);
    // 8191 is 2^13 - 1, thirteen bits set: su reads every right, while row 0 reads just the 1 it
    // was given for Receipts.
    QCOMPARE(model.data(model.index(1), CashiersModel::PermissionsRole).toInt(), 8191);
    QVERIFY(model.canRemoveCashier(0));
    QVERIFY(!model.canRemoveCashier(1));
    // The first role, 257, is Qt::UserRole + 1. The numbers are spelled out, so a role that is
    // moved or renamed fails here.
    const QHash<int, QByteArray> roles{{257, "cid"},         {258, "cserverid"}, {259, "clogin"},
                                       {260, "cname"},       {261, "cpassword"}, {262, "cinn"},
                                       {263, "cpermissions"}};
    QCOMPARE(model.roleNames(), roles);

    QListView view;
    view.setModel(&model);
    view.setIconSize(QSize(48, 48));
    view.resize(360, 140);
    view.show();
    // The grab needs a window that is really on the screen, hence the wait for exposure first.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(ledgerlytest::saveGrab(&view, QStringLiteral("cashiers.png")));
}

void TestLedgerlyCashiers::saveRefused()
{
    CashiersModel model(nullptr);
    QVERIFY(reloaded(model));
    CashierWrapper wrapper(nullptr);
    CashierWrapper second(nullptr);
    // Both wrappers listen to one model but only the first saves, which shows who hears what: the
    // refusal reaches both, showBusy:true just the one that saved.
    wrapper.setModel(&model);
    second.setModel(&model);
    wrapper.setData({{"id", 5},
                     {"login", "petrov"},
                     {"name", QStringLiteral("Петров П.П.")},
                     {"password", NEW_PASSWORD},
                     {"pin", "5858"},
                     {"permissions", 3}});
    QVERIFY(wrapper.cashierIsEnabled());
    // Attached after setData and setModel, so the signals of those calls stay out of the exact
    // lists compared below.
    SignalLog first(&wrapper);
    SignalLog other(&second);
    SignalLog modelLog(&model);
    wrapper.save();
    QTRY_VERIFY_WITH_TIMEOUT(first.texts().contains("error:" + NOT_SUPPORTED), WAIT_MS);
    QCOMPARE(first.texts(),
             QStringList({"showBusy:true", "showBusy:false", "error:" + NOT_SUPPORTED}));
    QCOMPARE(other.texts(), QStringList({"showBusy:false", "error:" + NOT_SUPPORTED}));
    // The model reports the error first and ends its busy state after it; the wrappers above do it
    // the other way round.
    QCOMPARE(modelLog.texts(MODEL_SIGNALS),
             QStringList({"itemSavingError:" + NOT_SUPPORTED, "showBusy:false"}));
    QCOMPARE(model.rowCount(), 2);

    // The request as the daemon saw it: the wrapper's map, its secrets masked.
    const QStringList records = clienttest::accessRecords(
        fx_->daemonLog(), QStringLiteral("/savecashier.json"), QStringLiteral("raw=1"));
    // Holds because no earlier test sends a save.
    QCOMPARE(records.size(), 1);
    // The expected body goes through the same masking as the logged one, so the match proves the
    // fields and the JSON form but not the secret values.
    const QByteArray body =
        QJsonDocument::fromVariant(logMasked(QVariant(QVariantMap{{"cashier", wrapper.toMap()}})))
            .toJson(QJsonDocument::Compact);
    QVERIFY2(records.first().contains(QString::fromUtf8(body)),
             qPrintable(records.first() + "\n" + QString::fromUtf8(body)));
    // Without this check the match above would also pass if the password stood unmasked on both
    // sides.
    QVERIFY(body.contains("\"password\":\"***\""));

    // A null item: refused here, no request.
    const int accessBefore = clienttest::accessCount(fx_->daemonLog());
    modelLog.clear();
    model.saveItem(nullptr);
    QCOMPARE(modelLog.texts(), QStringList({QStringLiteral("itemSavingError:Нулевой блок")}));
    // There is no signal to wait for when nothing should happen, so a stray request gets 300 ms to
    // show up in the log.
    QTest::qWait(300);
    QCOMPARE(clienttest::accessCount(fx_->daemonLog()), accessBefore);
}

void TestLedgerlyCashiers::removeRefused()
{
    CashiersModel model(nullptr);
    QVERIFY(reloaded(model));
    SignalLog log(&model);
    // Row 0 is cashier 3. The request must carry the id and not the row, which the "cashierid=3"
    // query below confirms. Unlike a save, a removal raises the model's own busy state.
    model.removeCashier(0);
    QTRY_VERIFY_WITH_TIMEOUT(log.texts().contains("showBusy:false"), WAIT_MS);
    QCOMPARE(log.texts(MODEL_SIGNALS),
             QStringList({"showBusy:true", "itemSavingError:" + NOT_SUPPORTED, "showBusy:false"}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(0), CashiersModel::IdRole).toInt(), 3);
    QCOMPARE(clienttest::accessRecords(fx_->daemonLog(), QStringLiteral("/removecashier.json"),
                                       QStringLiteral("cashierid=3&raw=1"))
                 .size(),
             1);
}

void TestLedgerlyCashiers::saveDuringReload()
{
    // Two requests at once: each result reaches the model when its own request ends.
    CashiersModel model(nullptr);
    CashierWrapper wrapper(nullptr);
    wrapper.setModel(&model);
    wrapper.setData({{"id", 6}, {"login", "sidorov"}, {"password", "pw-6"}, {"pin", "6060"}});
    SignalLog log(&model);
    model.reload();
    wrapper.save();
    // One false ends the reload and one ends the save. Either may come first, so the checks count
    // signals and do not compare their order.
    QTRY_COMPARE_WITH_TIMEOUT(int(log.texts().count("showBusy:false")), 2, WAIT_MS);
    // Only the reload raises the model's busy state; the save raises the wrapper's.
    QCOMPARE(int(log.texts().count("showBusy:true")), 1);
    QCOMPARE(log.count("modelReset"), 1);
    QCOMPARE(log.texts(MODEL_SIGNALS).count("itemSavingError:" + NOT_SUPPORTED), 1);
    QCOMPARE(model.rowCount(), 2);
}

void TestLedgerlyCashiers::deletedWhileHeld()
{
    // The register holds its reply to the first read of the cashier table (0x101) for 3 s.
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=3000@0x101")));
    // Earlier tests have read the same table, so the search below starts at the journal's present
    // end and cannot be satisfied by their frames.
    const int before = int(fx_->journal().size());
    // Counts everything that a finished request would emit. showBusy:true is left out because
    // reload() emits it at once.
    int arrived = 0;
    // No parent and no smart pointer: the moment of deletion is the thing under test.
    auto *model = new CashiersModel(nullptr);
    connect(model, &BaseCatalogModel::showBusy, this, [&arrived](bool busy) {
        if (!busy)
            ++arrived;
    });
    connect(model, &BaseCatalogModel::error, this, [&arrived]() { ++arrived; });
    connect(model, &QAbstractItemModel::modelReset, this, [&arrived]() { ++arrived; });
    model->reload();
    // Waiting for the frame in the journal makes sure the request has reached the register and is
    // being held when the model is deleted.
    QVERIFY(fx_->waitJournal(
        [before](const QStringList &journal) {
            for (int i = before; i < journal.size(); ++i) {
                if (journal.at(i).contains(QLatin1String("in frame code=0x0101")))
                    return true;
            }
            return false;
        },
        WAIT_MS));

    // The destructor waits for the request and drops its result.
    delete model;
    // Runs the event loop after the deletion, so a callback that outlived the model would have its
    // chance to fire.
    QTest::qWait(300);
    QCOMPARE(arrived, 0);

    // The process and the daemon live on: the next model gets the list.
    CashiersModel next(nullptr);
    QVERIFY(reloaded(next));
    QCOMPARE(next.rowCount(), 2);
}

void TestLedgerlyCashiers::accessLinesAndLogs()
{
    const QString log = fx_->daemonLog();
    // Several tests reload, so the check asks for at least one record and not for a number.
    QVERIFY(!clienttest::accessRecords(log, QStringLiteral("/loadcashiers.json"),
                                       QStringLiteral("raw=1"))
                 .isEmpty());
    // No status reload follows a catalog request (the fixture's own readiness probes ask
    // without "raw").
    QCOMPARE(clienttest::accessRecords(log, QStringLiteral("/cashboxstatus.json"),
                                       QStringLiteral("raw=1"))
                 .size(),
             0);

    // Neither the program's files nor the daemon's hold the new cashier's password; the
    // program's log shows it masked.
    const QString ownRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The joined list is empty when no file holds the password; on a failure the comparison prints
    // the names of the files that do.
    for (const QString &root : {ownRoot, fx_->dataHome()})
        QCOMPARE(ledgerlytest::filesHolding(root, NEW_PASSWORD.toUtf8()).join(QLatin1Char('|')),
                 QString());
    const QString programLog = ledgerlytest::readAll(ledgerlytest::programLogPath());
    QVERIFY(programLog.contains(QLatin1String("\"password\": \"***\"")));
    // The login proves that the save was logged at all; otherwise the missing password would prove
    // nothing.
    QVERIFY(programLog.contains(QLatin1String("petrov")));
    QVERIFY(!programLog.contains(fx_->suPassword()));
}

// The widget and icon checks need the application object that QTEST_MAIN creates. The moc file is
// included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLedgerlyCashiers)
#include "tst_ledgerlycashiers.moc"
