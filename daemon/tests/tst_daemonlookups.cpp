// The look-up by external id (doccopy.json?externalId=) on the daemon executable against the
// register emulator: a till learns what became of a document or cash operation it asked for
// under an id with no more than the right to make it, is answered as the repeat of that id
// would be, and the look-up signs nothing and moves no cash.
#include "fakeofdserver.h"
#include "tests/daemonshift.h"
#include "tests/rawhttpclient.h"
#include "tests/sqltestsupport.h"
#include "utils/watcherdb.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using Reply = DaemonFixture::Reply;

// Generous: bounds a wait, measures nothing.
constexpr int LOOKUP_WAIT_MS = 60000;
constexpr int ACCESS_DENIED = 14;
constexpr int CANNOT_TELL = 63;
constexpr int NOT_MADE = 0x508;
constexpr int NO_LINK = 0x1FD;
constexpr int OTHER_STORAGE = 66;
constexpr int CASH_IN_COMMAND = 0x1A3;
constexpr int CASH_OUT_COMMAND = 0x1A4;
constexpr int RECEIPT_CLOSE = 0x16;

// The cashiers of the register besides su: each may log in with its login as its password.
struct Clerk
{
    int id;
    const char *login;
    Cashier::Permissions rights;
};
const Clerk SELLER{3, "seller", Cashier::Receipts};
// The cash operations' right (and the shift's close) alone.
const Clerk DRAWER{4, "drawer", Cashier::CycleClose};
// No right of an operation made under an id.
const Clerk ADMIN{5, "admin", Cashier::Settings};

// The log-in of the cashier (su's, which the fixture sends by itself, for "su").
QList<QPair<QByteArray, QByteArray>> headersOf(const QString &login)
{
    if (login == QStringLiteral("su"))
        return {};
    return {{"Authorization", httptest::basic(login, login)}};
}

QByteArray lookUpPath(const QString &id)
{
    return "/api350/v1/doccopy.json?externalId=" + id.toLatin1() + "&silent=1";
}

QJsonObject correctionBody()
{
    QVariantMap correction = testsupport::sampleReceiptDocument();
    correction.insert("correctionReason",
                      QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}});
    return {{"document", QJsonObject::fromVariantMap(correction)}};
}

int resultOf(const Reply &reply)
{
    return reply.json().value("result").toInt(-1);
}

// The request frames of the journal with the command's code.
int framesOf(const DaemonFixture &fx, int command)
{
    return int(
        fx.journal()
            .filter(QStringLiteral(" in frame code=0x%1 ").arg(command, 4, 16, QLatin1Char('0')))
            .size());
}

} // namespace

class TestDaemonLookups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void byTheRightToMake_data();
    void byTheRightToMake();
    void lostCashAnswer_data();
    void lostCashAnswer();
    void madeOnAnotherStorage_data();
    void madeOnAnotherStorage();
    void garbledCashReply();

private:
    // The request as su, repeated while the answer's result satisfies the condition, within
    // the bound; the last answer.
    Reply requestWhile(const std::function<Reply()> &request,
                       const std::function<bool(int)> &again) const;
    // Checks that the look-up signed nothing and sent no cash operation: the storage's last
    // document, the drawer and the journal's cash frames as before it.
    void checkNothingMade(int lastDocument, const CashStatusData &drawer, int cashFrames);
    int cashFrames() const
    {
        return framesOf(*fx_, CASH_IN_COMMAND) + framesOf(*fx_, CASH_OUT_COMMAND)
               + framesOf(*fx_, RECEIPT_CLOSE);
    }

    std::unique_ptr<FakeOfdServer> ofd_;
    std::unique_ptr<DaemonFixture> fx_;
    // The documents su made in initTestCase(), by external id.
    QMap<QString, QJsonObject> made_;
    bool otherStorageUsed_ = false;
};

void TestDaemonLookups::initTestCase()
{
    testsupport::useCLocale();
    ofd_ = std::make_unique<FakeOfdServer>();
    QString error;
    QVERIFY2(ofd_->start(&error), qPrintable(error));
    fx_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options = daemonshift::openShift(ofd_->port());
    const std::function<void(EmuState &)> shift = options.state;
    options.state = [shift](EmuState &state) {
        shift(state);
        for (const Clerk &clerk : {SELLER, DRAWER, ADMIN}) {
            Cashier cashier;
            cashier.setId(clerk.id);
            cashier.setName(QString::fromLatin1(clerk.login).toUpper());
            cashier.setLogin(QString::fromLatin1(clerk.login));
            cashier.setPassword(QString::fromLatin1(clerk.login));
            cashier.setPin(2120 + clerk.id);
            cashier.setPermissions(clerk.rights);
            state.cashiers.insert(cashier.id(), cashier.toCatalogRecord());
        }
    };
    QVERIFY2(fx_->prepare(options), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));

    // su makes a receipt, a correction and a cash introduction under ids; the register refuses
    // another introduction once.
    const Reply receipt =
        fx_->post("/api350/v1/receipt.json?externalId=R-made", daemonshift::receiptBody());
    QVERIFY2(resultOf(receipt) == 0, receipt.body.constData());
    made_.insert("R-made", receipt.json().value("document").toObject());
    const Reply correction =
        fx_->post("/api350/v1/correction.json?externalId=C-made", correctionBody());
    QVERIFY2(resultOf(correction) == 0, correction.body.constData());
    made_.insert("C-made", correction.json().value("document").toObject());
    QCOMPARE(fx_->get("/api350/v1/introduction.json?cash=100000&externalId=IN-made").json(),
             QJsonObject({{"result", 0}}));
    QVERIFY(
        fx_->emulatorCommand(
               {{"cmd", "script"}, {"command", CASH_IN_COMMAND}, {"result", 0x02}, {"once", true}})
            .value("ok")
            .toBool());
    const Reply refused = fx_->get("/api350/v1/introduction.json?cash=500&externalId=IN-refused");
    QVERIFY2(resultOf(refused) != 0, refused.body.constData());
}

void TestDaemonLookups::cleanupTestCase()
{
    fx_.reset();
    ofd_.reset();
}

Reply TestDaemonLookups::requestWhile(const std::function<Reply()> &request,
                                      const std::function<bool(int)> &again) const
{
    Reply reply;
    const QDeadlineTimer deadline(LOOKUP_WAIT_MS);
    do {
        reply = request();
    } while (again(resultOf(reply)) && !deadline.hasExpired());
    return reply;
}

void TestDaemonLookups::checkNothingMade(int lastDocument, const CashStatusData &drawer, int frames)
{
    QCOMPARE(int(daemonshift::lastDocument(*fx_)), lastDocument);
    const CashStatusData now = daemonshift::drawerOf(*fx_);
    QCOMPARE(now.cash().value(), drawer.cash().value());
    QCOMPARE(int(now.totalIntroductions()), int(drawer.totalIntroductions()));
    QCOMPARE(int(now.totalPayouts()), int(drawer.totalPayouts()));
    QCOMPARE(cashFrames(), frames);
}

void TestDaemonLookups::byTheRightToMake_data()
{
    QTest::addColumn<QString>("login");
    // The id looked up; none: the look-up of document 1 by its number.
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("result");
    // What the answer is, when it is one: "document" or "cashOperation".
    QTest::addColumn<QString>("answer");
    const QString document = QStringLiteral("document");
    const QString cash = QStringLiteral("cashOperation");
    const QString seller = QString::fromLatin1(SELLER.login);
    const QString drawer = QString::fromLatin1(DRAWER.login);
    const QString admin = QString::fromLatin1(ADMIN.login);
    const QString su = QStringLiteral("su");

    QTest::newRow("receipt right, receipt made")
        << seller << QStringLiteral("R-made") << 0 << document;
    QTest::newRow("receipt right, never made")
        << seller << QStringLiteral("R-never") << NOT_MADE << QString();
    QTest::newRow("receipt right, a correction")
        << seller << QStringLiteral("C-made") << ACCESS_DENIED << QString();
    QTest::newRow("receipt right, a cash in")
        << seller << QStringLiteral("IN-made") << ACCESS_DENIED << QString();
    QTest::newRow("receipt right, by number") << seller << QString() << ACCESS_DENIED << QString();
    QTest::newRow("cash right, cash in made") << drawer << QStringLiteral("IN-made") << 0 << cash;
    QTest::newRow("cash right, cash in refused")
        << drawer << QStringLiteral("IN-refused") << NOT_MADE << QString();
    QTest::newRow("cash right, never had")
        << drawer << QStringLiteral("IN-never") << NOT_MADE << QString();
    QTest::newRow("cash right, a receipt")
        << drawer << QStringLiteral("R-made") << ACCESS_DENIED << QString();
    QTest::newRow("no document right, never made")
        << admin << QStringLiteral("R-never") << ACCESS_DENIED << QString();
    QTest::newRow("su, a correction") << su << QStringLiteral("C-made") << 0 << document;
    QTest::newRow("su, a cash in") << su << QStringLiteral("IN-made") << 0 << cash;
}

void TestDaemonLookups::byTheRightToMake()
{
    QFETCH(QString, login);
    QFETCH(QString, id);
    QFETCH(int, result);
    QFETCH(QString, answer);
    const int lastDocument = int(daemonshift::lastDocument(*fx_));
    const CashStatusData drawer = daemonshift::drawerOf(*fx_);
    const int frames = cashFrames();

    const QByteArray path =
        id.isEmpty() ? QByteArray("/api350/v1/doccopy.json?fd=1&silent=1") : lookUpPath(id);
    const Reply reply = fx_->get(path, headersOf(login));
    QCOMPARE(reply.status, 200);
    QVERIFY2(resultOf(reply) == result, reply.body.constData());
    const QJsonObject body = reply.json();
    if (answer == QStringLiteral("document")) {
        const QJsonObject document = body.value("document").toObject();
        QCOMPARE(document.value("externalId").toString(), id);
        QCOMPARE(document.value("docNumber"), made_.value(id).value("docNumber"));
        QCOMPARE(document.value("fiscalCode").toVariant().toString(),
                 made_.value(id).value("fiscalCode").toVariant().toString());
    } else if (answer == QStringLiteral("cashOperation")) {
        QCOMPARE(body.value("externalId").toString(), id);
        const QJsonObject operation = body.value("cashOperation").toObject();
        QCOMPARE(operation.value("operation").toString(), QStringLiteral("cashIn"));
        QCOMPARE(operation.value("sum").toString(), QStringLiteral("1000.00"));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                     .match(operation.value("dt").toString())
                     .hasMatch(),
                 qPrintable(operation.value("dt").toString()));
        QVERIFY(!body.contains("document"));
    } else {
        QVERIFY(!body.contains("document") && !body.contains("cashOperation"));
        if (result == ACCESS_DENIED)
            QCOMPARE(body.value("message").toString(),
                     QStringLiteral("Доступ запрещен. Не достаточно прав"));
    }
    checkNothingMade(lastDocument, drawer, frames);
}

void TestDaemonLookups::lostCashAnswer_data()
{
    // A cash introduction recorded whose answer was lost (the daemon killed between its
    // record and the register's reply): the count the record keeps against the register's
    // count of introductions now.
    // The record's count against the register's count of introductions now; none: another
    // introduction went out since, and the count no longer tells.
    QTest::addColumn<QString>("id");
    QTest::addColumn<std::optional<int>>("countOffset");
    QTest::addColumn<int>("result");
    // Whether the look-up keeps the outcome it learnt in the record.
    QTest::addColumn<bool>("settled");
    QTest::newRow("made: the count moved by one")
        << QStringLiteral("IN-lost-1") << std::optional<int>(-1) << 0 << true;
    QTest::newRow("never made: the count unmoved")
        << QStringLiteral("IN-lost-2") << std::optional<int>(0) << NOT_MADE << false;
    QTest::newRow("another went out since")
        << QStringLiteral("IN-lost-3") << std::optional<int>() << CANNOT_TELL << false;
}

void TestDaemonLookups::lostCashAnswer()
{
    QFETCH(QString, id);
    QFETCH(std::optional<int>, countOffset);
    QFETCH(int, result);
    QFETCH(bool, settled);
    const CashStatusData drawer = daemonshift::drawerOf(*fx_);
    const int countBefore = countOffset ? int(drawer.totalIntroductions()) + *countOffset
                                        : int(WhatcherDb::COUNT_UNKNOWN);
    {
        testsupport::RawDb db(fx_->dataFile(QStringLiteral("w_4.db")));
        QString error;
        db.rows(QStringLiteral("insert into cashOperations (externalId, kind, sum, countBefore, "
                               "dt) values ('%1', %2, 424200, %3, '2026-12-18T04:05:06')")
                    .arg(id)
                    .arg(int(CoreApiConst::OpCashIn))
                    .arg(countBefore),
                &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const int lastDocument = int(daemonshift::lastDocument(*fx_));
    const int frames = cashFrames();

    // Twice: a look-up that settles the record answers the same again.
    for (int i = 0; i < 2; ++i) {
        const Reply reply = fx_->get(lookUpPath(id), headersOf(QString::fromLatin1(DRAWER.login)));
        QVERIFY2(resultOf(reply) == result, reply.body.constData());
        if (result == 0)
            QCOMPARE(
                reply.json().value("cashOperation").toObject(),
                QJsonObject(
                    {{"operation", "cashIn"}, {"sum", "4242.00"}, {"dt", "2026-12-18T04:05:06"}}));
    }
    checkNothingMade(lastDocument, drawer, frames);
    const QList<QVariantList> rows = fx_->sqlRows(
        QStringLiteral("w_4.db"),
        QStringLiteral("select result from cashOperations where externalId = '%1'").arg(id));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(!rows.first().value(0).isNull(), settled);
}

void TestDaemonLookups::madeOnAnotherStorage_data()
{
    // The print watcher keeps the id's row, or has forgotten it (30 days, 1000 documents on):
    // the archive of the other registration still holds the document.
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("kept by the watcher") << false;
    QTest::newRow("in the other archive only") << true;
}

void TestDaemonLookups::madeOnAnotherStorage()
{
    QFETCH(bool, forgotten);
    const QString id = QStringLiteral("R-other");
    if (!otherStorageUsed_) {
        otherStorageUsed_ = true;
        // Another registered storage takes the link; su makes a receipt there; the own one
        // comes back, and a receipt is made on it again.
        EmuState other;
        QVERIFY2(fx_->otherStorageState(other), qPrintable(fx_->error()));
        QVERIFY2(fx_->startOtherEmulator(other), qPrintable(fx_->error()));
        fx_->killEmulator();
        const auto sale = [this](const QString &externalId) {
            return [this, externalId]() {
                return fx_->post("/api350/v1/receipt.json?externalId=" + externalId.toLatin1(),
                                 daemonshift::receiptBody());
            };
        };
        const auto notYet = [](int code) { return code != 0; };
        const Reply there = requestWhile(sale(id), notYet);
        QVERIFY2(resultOf(there) == 0, there.body.constData());
        QCOMPARE(quint32(there.json().value("document").toObject().value("docNumber").toInt()),
                 other.lastDocument + 1);
        fx_->stopOtherEmulator();
        QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
        const Reply back = requestWhile(sale(QStringLiteral("R-back")), notYet);
        QVERIFY2(resultOf(back) == 0, back.body.constData());
    }
    if (forgotten) {
        testsupport::RawDb db(fx_->dataFile(QStringLiteral("w_4.db")));
        QString error;
        db.rows(QStringLiteral("delete from docs where externalId = '%1'").arg(id), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(daemonshift::watcherState(*fx_, id), -1);
    }
    const int lastDocument = int(daemonshift::lastDocument(*fx_));
    const CashStatusData drawer = daemonshift::drawerOf(*fx_);
    const int frames = cashFrames();

    // The same refusal the repeat gets while the watcher keeps the id; to a cashier who may
    // make receipts, and to su.
    const QJsonObject refusal{
        {"result", OTHER_STORAGE},
        {"message",
         QStringLiteral("Документ сделан на другом ФН (%1)").arg(testsupport::OTHER_FS_SERIAL)}};
    QCOMPARE(fx_->get(lookUpPath(id), headersOf(QString::fromLatin1(SELLER.login))).json(),
             refusal);
    QCOMPARE(fx_->get(lookUpPath(id)).json(), refusal);
    if (!forgotten)
        QCOMPARE(fx_->post("/api350/v1/receipt.json?externalId=" + id.toLatin1(),
                           daemonshift::receiptBody())
                     .json(),
                 refusal);
    // The cash operations' right makes no receipt: refused.
    QCOMPARE(resultOf(fx_->get(lookUpPath(id), headersOf(QString::fromLatin1(DRAWER.login)))),
             ACCESS_DENIED);
    checkNothingMade(lastDocument, drawer, frames);
}

// The register moved the drawer but its reply came garbled: the introduction is answered as the
// lost link, never as a refusal, and its look-up and repeat learn from the count that it was made,
// with the drawer moved once.
void TestDaemonLookups::garbledCashReply()
{
    const CashStatusData before = daemonshift::drawerOf(*fx_);
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("bad-crc@0x%1").arg(CASH_IN_COMMAND, 0, 16)));
    const QByteArray introduction = "/api350/v1/introduction.json?cash=700&externalId=IN-garbled";
    const Reply first = fx_->get(introduction);
    QVERIFY2(resultOf(first) == NO_LINK, first.body.constData());
    const CashStatusData moved = daemonshift::drawerOf(*fx_);
    QCOMPARE(int(moved.totalIntroductions()), int(before.totalIntroductions()) + 1);
    const int frames = cashFrames();

    const Reply lookUp = fx_->get(lookUpPath(QStringLiteral("IN-garbled")),
                                  headersOf(QString::fromLatin1(DRAWER.login)));
    QVERIFY2(resultOf(lookUp) == 0, lookUp.body.constData());
    QCOMPARE(lookUp.json().value("cashOperation").toObject().value("sum").toString(),
             QStringLiteral("7.00"));
    const Reply repeat = fx_->get(introduction);
    QVERIFY2(resultOf(repeat) == 0, repeat.body.constData());
    checkNothingMade(int(daemonshift::lastDocument(*fx_)), moved, frames);
}

QTEST_GUILESS_MAIN(TestDaemonLookups)
#include "tst_daemonlookups.moc"
