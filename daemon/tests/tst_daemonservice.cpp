// The registration and service routes of the daemon executable against the register emulator,
// both as child processes: the answers a client sees, what reaches the register, and what the
// daemon's log holds.
#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "data/incomingreg.h"
#include "tests/harness/daemonfixture.h"
#include "tests/shiftreceiptroutes.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The header is compared as a whole, so a change to the realm text breaks both unauthenticated()
// and the 401 rows of fullClear().
const QByteArray REALM = QByteArrayLiteral("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\"");

// Counts the journal lines from index skip on that hold " in frame ". A caller takes the journal's
// size first and passes it as skip: with 40 lines before and 43 after, indexes 40 to 42 are looked
// at. A skip at or past the end gives 0.
int framesAfter(const QStringList &journal, int skip)
{
    int n = 0;
    for (int i = skip; i < journal.size(); ++i) {
        if (journal.at(i).contains(QLatin1String(" in frame ")))
            ++n;
    }
    return n;
}

// The tests' sample registration as a client posts it, with the cashier who registers.
QJsonObject registrationBody()
{
    // The sample carries the registration number that later checks look for, so tests compare
    // against sampleRegistration() and not against a copied literal. The external map goes under
    // "document", the key the route expects and answers with.
    IncomingReg reg = testsupport::sampleRegistration();
    reg.setCashier(QStringLiteral("СИС. АДМИН"));
    return QJsonObject{{"document", QJsonObject::fromVariantMap(reg.toExternalMap())}};
}

// The operator settings with all 13 keys, every server on the loopback address.
QJsonObject loopbackOfd()
{
    // The three ports (19181 to 19183) and the three times (11000, 14000, 15000) all differ, so
    // two settings swapped on the way to the register or back would show up in ofdSettings(). The
    // inn is the one of the sample registration.
    return QJsonObject{
        {"inn", testsupport::sampleRegistration().ofdInn()},
        {"addr", "127.0.0.1"},
        {"port", 19181},
        {"interval", 11000},
        {"url", "http://127.0.0.1/check"},
        {"name", ""},
        {"sname", ""},
        {"labelsAddr", "127.0.0.1"},
        {"labelsPort", 19182},
        {"keysAddr", "127.0.0.1"},
        {"keysPort", 19183},
        {"testTout", 14000},
        {"keysTout", 15000},
    };
}

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data feeds rows to the
// test of the same name. Tests that change the registration or need a fault on the line build
// their own DaemonFixture; the others share fx_, so what one of them leaves in the register is
// seen by those after it.
class TestDaemonService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // These four start their own daemon and emulator on the stack, so that each begins with an
    // unregistered storage and its document numbers count from 1.
    void registration();
    void registeredThroughTheRoutes();
    void storageCopyAndReRegistration();
    void markedCodeNeverChecked();

    void unauthenticated_data();
    void unauthenticated();
    void fullClear_data();
    void fullClear();
    void refusals_data();
    void refusals();
    void login();
    void lostCashierRecordReadAgain();
    void ofdSettings();

private:
    // A registered register with its cashier su, for the service routes.
    std::unique_ptr<DaemonFixture> fx_;
};

// Runs before the tests. A failed check here makes Qt Test skip them all, so they may use fx_
// without testing it for null. The fiscalised option gives them a register that is already
// registered.
void TestDaemonService::initTestCase()
{
    testsupport::useCLocale();
    fx_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    options.fiscalised = true;
    QVERIFY2(fx_->prepare(options), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
}

// Qt Test calls this even when initTestCase() failed; reset() on a pointer that is still empty
// does nothing.
void TestDaemonService::cleanupTestCase()
{
    fx_.reset();
}

void TestDaemonService::registration()
{
    DaemonFixture fx;
    QVERIFY2(fx.prepare(), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));

    // The form is refused before the register sees anything of it.
    const qsizetype before = fx.requestCodes().size();
    // Two bodies that are valid JSON but not an object are refused differently: an array with 406,
    // a bare number with 400. The result in these answers is 33554432 plus the HTTP status, so 406
    // gives 33554838 and 400 gives 33554832.
    DaemonFixture::Reply r = fx.post("/api350/v1/registrate.json", QByteArray("[]"));
    QCOMPARE(r.status, 406);
    QCOMPARE(r.json(), QJsonObject({{"message", "Not Acceptable"}, {"result", 33554838}}));
    r = fx.post("/api350/v1/registrate.json", QByteArray("5"));
    QCOMPARE(r.status, 400);
    QCOMPARE(r.json(), QJsonObject({{"message", "Bad Request"}, {"result", 33554832}}));
    // With a log-in, the wrong method on this path is answered as an unknown path, 404. Without
    // one the same GET gets 401, see unauthenticated_data().
    r = fx.get("/api350/v1/registrate.json");
    QCOMPARE(r.status, 404);
    QCOMPARE(r.json(), QJsonObject({{"message", "Not Found"}, {"result", 33554836}}));
    // Only the log-ins reached the register: no registration command.
    for (const quint16 code : fx.requestCodes().mid(before))
        QVERIFY2(code != 0xA2 && code != 0xA3, qPrintable(QString::number(code, 16)));

    // The same fixture goes on to a valid registration, which shows that the refusals before it
    // left the daemon and the register usable.
    r = fx.post("/api350/v1/registrate.json", registrationBody());
    QCOMPARE(r.status, 200);
    const QJsonObject body = r.json();
    // QJsonObject gives its keys sorted, so the expected list must be in alphabetical order. The
    // comparison also fails on an extra key, such as a message beside a zero result.
    QVERIFY2(body.keys() == QStringList({"document", "result"}), r.body.constData());
    // The default of -1 matters: with a plain toInt() a missing or non-numeric result would read
    // as 0 and pass for success. The other result checks do the same.
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject document = body.value("document").toObject();
    QCOMPARE(document.value("type").toInt(), 1);
    QCOMPARE(document.value("regNumber").toString(), testsupport::sampleRegistration().regNumber());
    // Asks the emulator directly, past the daemon, so that the registration is proved by the
    // register's own state and not just by the daemon's answer.
    const QJsonObject state = fx.emulatorCommand({{"cmd", "state"}}).value("state").toObject();
    QCOMPARE(state.value("phase").toInt(), 3);
}

// A register as the run command has it, the emulator's own model record and an unregistered
// storage, registered through registrate.json: the register is then its storage's own, and a
// shift and a receipt follow. Under umask 022 every database file the daemon made is still the
// owner's alone.
void TestDaemonService::registeredThroughTheRoutes()
{
    // Sets the mask for the scope of the test and puts the old one back when it ends, also when a
    // failed check returns early. It stands before fx because child processes inherit the mask at
    // their start. Under 022 a file created with 0666 comes out as 0644, so a mode of 0600 further
    // down must be the daemon's own doing.
    struct Umask
    {
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } umask;
    DaemonFixture fx;
    DaemonFixture::Options options;
    options.state = [](EmuState &state) { state.model.clear(); };
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));

    // The document numbers run through the whole test: the registration is 1, the shift opening 2,
    // the receipt 3. The receipt number is counted apart from them and starts at 1.
    DaemonFixture::Reply r = fx.post("/api350/v1/registrate.json", registrationBody());
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    QCOMPARE(r.json().value("document").toObject().value("docNumber").toInt(), 1);
    // The registration is read back through another route, and without a log-in, to see that the
    // daemon's status took it over without a restart.
    const QJsonObject reg = fx.get("/api350/v1/cashboxstatus.json", {}, false)
                                .json()
                                .value("status")
                                .toObject()
                                .value("reg")
                                .toObject();
    QCOMPARE(reg.value("regNumber").toString(), testsupport::sampleRegistration().regNumber());

    r = fx.get("/api350/v1/cycleopen.json");
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    QCOMPARE(r.json().value("document").toObject().value("docNumber").toInt(), 2);
    r = fx.post("/api350/v1/receipt.json",
                QJsonObject{{"document",
                             QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument())}});
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    QCOMPARE(r.json().value("document").toObject().value("docNumber").toInt(), 3);
    QCOMPARE(r.json().value("document").toObject().value("receipt").toInt(), 1);
    // The register's counters saw it.
    r = fx.get("/api350/v1/xreport.json");
    // The amount is a text with two decimals, not a number, so it is compared as "100.00".
    const QJsonObject counters =
        r.json().value("document").toObject().value("cycleCounters").toObject();
    QCOMPARE(counters.value("count").toInt(), 1);
    QCOMPARE(counters.value("debit").toObject().value("totalAmount").toString(), "100.00");

    // The watcher, configuration and archive databases and their companions.
    QStringList made;
    // The daemon must still be running here: SQLite removes a -wal file when the last connection
    // closes cleanly, and the check for "w_4.db-wal" at the end would then fail.
    QDirIterator it(fx.dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Matches "config.db" and "w_4.db-shm", but not a name that goes on differently after
        // ".db". The companions count too, since they hold the same data as the database.
        static const QRegularExpression database(QStringLiteral("\\.db(-wal|-shm|-journal)?$"));
        if (!database.match(path).hasMatch())
            continue;
        made << QFileInfo(path).fileName();
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask 0777 drops the file type bits that st_mode also carries; without it no regular
        // file would equal 0600.
        QVERIFY2((info.st_mode & 0777) == 0600, qPrintable(path));
    }
    // The names are checked after the loop because the loop alone would pass if it found no
    // database at all. The archive is named after the registration number.
    const QString archive = testsupport::sampleRegistration().regNumber() + QStringLiteral(".db");
    for (const QString &name : {QStringLiteral("w_4.db"), QStringLiteral("config.db"), archive})
        QVERIFY2(made.contains(name), qPrintable(made.join(QLatin1Char(' '))));
    QVERIFY2(made.contains(QStringLiteral("w_4.db-wal")), qPrintable(made.join(' ')));
}

// A register registered for marked goods: a sale read back from the storage answers its total,
// payment attribute and a QR line of them; after a re-registration without marked goods and a
// restart, the daemon reads that re-registration and refuses a marked sale.
void TestDaemonService::storageCopyAndReRegistration()
{
    DaemonFixture fx;
    DaemonFixture::Options options;
    options.state = [](EmuState &state) { state.model.clear(); };
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    // Fetches the status anew on each call. It holds fx by reference, so it also serves after the
    // daemon has been restarted.
    auto status = [&fx] {
        return fx.get("/api350/v1/cashboxstatus.json", {}, false).json().value("status").toObject();
    };
    QJsonObject body = registrationBody();
    QJsonObject document = body.value("document").toObject();
    document.insert("labledProducts", true);
    // value() gave a copy of the document, so the changed one must be put back into the body or
    // the registration would go out without the new key. The second registration below does this
    // again.
    body.insert("document", document);
    DaemonFixture::Reply r = fx.post("/api350/v1/registrate.json", body);
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    QCOMPARE(status().value("reg").toObject().value("labledProducts").toBool(), true);

    QCOMPARE(fx.get("/api350/v1/cycleopen.json").json().value("result").toInt(-1), 0);
    r = fx.post("/api350/v1/receipt.json",
                QJsonObject{{"document",
                             QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument())}});
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    const QJsonObject sale = r.json().value("document").toObject();
    QCOMPARE(sale.value("docNumber").toInt(), 3);

    // Asks for document 3, the sale just made, so its total and payment attribute now come from
    // the stored document and not from the receipt request.
    r = fx.get("/api350/v1/fiscaldoc.json?number=3");
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    const QJsonObject copy = r.json().value("document").toObject();
    QCOMPARE(copy.value("amount").toString(), QStringLiteral("100.00"));
    QCOMPARE(copy.value("paymentAttr").toInt(), 1);
    const QString qr = copy.value("qr").toString();
    // Pins the sum, the document number (i=3) and the last field, and leaves the time and storage
    // number open but for their digits. The captured fp is compared with the code the sale was
    // answered with.
    static const QRegularExpression qrLine(
        QStringLiteral("^t=\\d{8}T\\d{4}&s=100\\.00&fn=\\d+&i=3&fp=(\\d+)&n=1$"));
    const QRegularExpressionMatch m = qrLine.match(qr);
    QVERIFY2(m.hasMatch(), qPrintable(qr));
    // Going through QVariant accepts the code as a JSON number or as a text, and 64 bits hold
    // values above 2147483647, which toInt() would turn into its default.
    QCOMPARE(m.captured(1).toLongLong(), sale.value("fiscalCode").toVariant().toLongLong());

    // The shift is closed before the register is registered again. The closing is a document too:
    // registration 1, opening 2, sale 3, closing 4, and so the re-registration is 5.
    QCOMPARE(fx.get("/api350/v1/cycleclose.json").json().value("result").toInt(-1), 0);
    document.insert("labledProducts", false);
    // The reason is sent as the decimal text of the constant's value.
    document.insert("reason", QString::number(quint32(fdf::AnotherReasons)));
    body.insert("document", document);
    r = fx.post("/api350/v1/registrate.json", body);
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    const int reRegistration = r.json().value("document").toObject().value("docNumber").toInt();
    QCOMPARE(reRegistration, 5);

    // A new process holds nothing of the old one's memory, so the status below shows what the
    // daemon reads at its start. The exit status 0 makes sure it ended in order and did not crash.
    QCOMPARE(fx.stopDaemon(), 0);
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    const QJsonObject after = status();
    const QJsonObject reg = after.value("reg").toObject();
    QCOMPARE(reg.value("regDocNumber").toInt(), reRegistration);
    // The default of true makes a missing key fail; a plain toBool() would answer false for it and
    // pass.
    QCOMPARE(reg.value("labledProducts").toBool(true), false);
    const QJsonObject life = after.value("fs").toObject().value("lifeTime").toObject();
    // Both registrations are counted: 2 used and 28 left, 30 together.
    QCOMPARE(life.value("regsCount").toInt(), 2);
    QCOMPARE(life.value("availableRegs").toInt(), 28);

    QCOMPARE(fx.get("/api350/v1/cycleopen.json").json().value("result").toInt(-1), 0);
    QVariantMap marked = testsupport::sampleReceiptDocument();
    // take() removes "operations" and hands its items on, so the receipt holds the same goods
    // under the marked key alone and the refusal can be put down to that key.
    marked.insert("labledOperations", marked.take("operations"));
    r = fx.post("/api350/v1/receipt.json",
                QJsonObject{{"document", QJsonObject::fromVariantMap(marked)}});
    QCOMPARE(r.json().value("result").toInt(-1), int(CoreApiConst::ErrFsLabelsForbidden));
    QCOMPARE(r.json().value("message").toString(),
             QStringLiteral("Маркированные товары не поддерживаются"));
}

// A marked sale whose code the storage never checked is refused with the storage's own answer
// (3Eh, 1342), nothing signed; once labelcheck.json has checked the code, the same sale is
// signed, and refused again after a new check session.
void TestDaemonService::markedCodeNeverChecked()
{
    DaemonFixture fx;
    DaemonFixture::Options options;
    options.state = [](EmuState &state) { state.model.clear(); };
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    // Offline, so that the check needs no marking service.
    QJsonObject body = registrationBody();
    QJsonObject document = body.value("document").toObject();
    document.insert("labledProducts", true);
    document.insert("offlineMode", true);
    body.insert("document", document);
    DaemonFixture::Reply r = fx.post("/api350/v1/registrate.json", body);
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    QCOMPARE(fx.get("/api350/v1/cycleopen.json").json().value("result").toInt(-1), 0);

    // The separators 0x1D are joined in as characters. Written as an escape inside the literal,
    // \x1D would swallow the hex digits that follow it, here 91EE06.
    const QString code = QStringLiteral("010460043993125621JgXJ5.T") + QChar(0x1D)
                         + QStringLiteral("91EE06") + QChar(0x1D)
                         + QStringLiteral("92AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg=");
    // Both sales differ in nothing but the check result handed in. The card payment equals price
    // times quantity, 2500.00 times 1, so the totals give no cause for a refusal.
    const auto sale = [](const QJsonObject &checkResult) {
        const QJsonObject item{{"name", "Туфли"}, {"price", "2500.00"},
                               {"quantity", "1"}, {"vatRate", 1},
                               {"type", 33},      {"paymentType", 4},
                               {"unit", 0},       {"labelCheckResult", checkResult}};
        return QJsonObject{{"document", QJsonObject{{"paymentAttr", 1},
                                                    {"tax", 1},
                                                    {"cashier", "СИС. АДМИН"},
                                                    {"labledOperations", QJsonArray{item}},
                                                    {"card", "2500.00"}}}};
    };
    // A check result made up by hand, with the right form and the same code, though no check took
    // place. It gets past the daemon, and the refusal is the storage's: 1342 is 53Eh, its low byte
    // the 3Eh of the message.
    const QJsonObject unchecked{{"actualStatus", 1}, {"clFlags", 0},     {"quantity", "1.00000"},
                                {"rawLabel", code},  {"reqCode2105", 0}, {"reqResult", 5},
                                {"st2109", 1},       {"unit", 0}};
    r = fx.post("/api350/v1/receipt.json", sale(unchecked));
    QCOMPARE(r.json().value("result").toInt(-1), 1342);
    QCOMPARE(r.json().value("message").toString(),
             QStringLiteral("В реквизите 2007 содержится КМ, который ранее не проверялся в ФН "
                            "(3Eh)"));

    r = fx.post("/api350/v1/labelcheck.json",
                QJsonObject{{"document", QJsonObject{{"label", code},
                                                     {"excpectedStatus", 1},
                                                     {"quantity", "1"},
                                                     {"unit", 0}}}});
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    // The check's answer goes into the sale unchanged, as a client would pass it on.
    const QJsonObject checked = r.json().value("document").toObject();
    r = fx.post("/api350/v1/receipt.json", sale(checked));
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    // Registration 1, shift 2: the refused sale signed nothing.
    QCOMPARE(r.json().value("document").toObject().value("docNumber").toInt(), 3);

    // A new check session drops the codes checked so far.
    r = fx.get("/api350/v1/startlabelschecksession.json");
    QVERIFY2(r.json().value("result").toInt(-1) == 0, r.body.constData());
    // The very result that was accepted a moment ago is now refused, so what decides is the
    // storage's own record of checked codes and not the result the client sends.
    QCOMPARE(fx.post("/api350/v1/receipt.json", sale(checked)).json().value("result").toInt(-1),
             1342);
}

void TestDaemonService::unauthenticated_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    const QByteArray registration = QJsonDocument(registrationBody()).toJson();
    // registrate.json stands here with GET as well: registration() gets 404 for it with a log-in,
    // so a 401 shows that the log-in is checked before the method. The registration and operator
    // settings are complete bodies, which leaves the missing log-in as the ground for refusal.
    const QList<std::tuple<QByteArray, QByteArray, QByteArray>> rows = {
        {"POST", "registrate.json", registration},
        {"GET", "registrate.json", QByteArray()},
        {"POST", "preprintregistration.json", registration},
        {"GET", "login.json", QByteArray()},
        {"GET", "getdataforreceipt.json", QByteArray()},
        {"GET", "fsclean.json", QByteArray()},
        {"POST", "savecashier.json", "{\"cashier\": {}}"},
        {"GET", "loadcashiers.json", QByteArray()},
        {"GET", "removecashier.json", QByteArray()},
        {"GET", "printnotprinted.json", QByteArray()},
        {"GET", "loadofdcfg.json", QByteArray()},
        {"POST", "saveofdcfg.json", QJsonDocument(QJsonObject{{"ofd", loopbackOfd()}}).toJson()},
    };
    // The method is part of the row name because registrate.json occurs twice and would otherwise
    // give two rows of one name.
    for (const auto &[method, path, body] : rows)
        QTest::addRow("%s %s", method.constData(), path.constData()) << method << path << body;
}

void TestDaemonService::unauthenticated()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    // Taken right before the request, so that the count at the end covers this row alone. Every
    // frame line in that span counts, whatever caused it.
    const int before = int(fx_->journal().size());
    const DaemonFixture::Reply r = fx_->request(
        method, "/api350/v1/" + path, {{"Content-Type", "application/json"}}, body, false);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.header("WWW-Authenticate"), REALM);
    // These routes answer 401 with a message of their own, while fullclear.json says
    // "Unauthorized"; the result is the same in both, 33554432 + 401.
    QCOMPARE(r.json(), QJsonObject({{"message", "DOSTUP ZAPRESCHEN"}, {"result", 33554833}}));
    QCOMPARE(framesAfter(fx_->journal(), before), 0);
}

// The rows fix what the route looks at: the scheme must be written "Basic" exactly, while the
// header's name may be in any case. With such a header the request passes the log-in step and is
// then answered as an unsupported command.
void TestDaemonService::fullClear_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("answer");

    const QJsonObject unauthorized{{"message", "Unauthorized"}, {"result", 33554833}};
    const QJsonObject unsupported{{"message", "Команда не поддерживается"}, {"result", 1}};
    QTest::newRow("no header") << Headers() << 401 << unauthorized;
    QTest::newRow("lower-case scheme")
        << Headers{{"Authorization", "basic eDp5"}} << 401 << unauthorized;
    QTest::newRow("any Basic") << Headers{{"Authorization", "Basic eDp5"}} << 200 << unsupported;
    QTest::newRow("header name in capitals")
        << Headers{{"AUTHORIZATION", "Basic eDp5"}} << 200 << unsupported;
}

void TestDaemonService::fullClear()
{
    QFETCH(Headers, headers);
    QFETCH(int, status);
    QFETCH(QJsonObject, answer);

    // The last argument keeps the fixture from adding its own log-in, so the row's headers decide
    // alone.
    const DaemonFixture::Reply r =
        fx_->request("GET", "/api350/v1/fullclear.json", headers, QByteArray(), false);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json(), answer);
    // The rows answered with 200 expect an empty value, which means that no challenge may be sent
    // along with them.
    QCOMPARE(r.header("WWW-Authenticate"), status == 401 ? REALM : QByteArray());
}

void TestDaemonService::refusals_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("answer");

    // su is refused here although login() finds every permission set for it. The refusal comes
    // with HTTP 200, so a client has to look at the result, here 14, and not at the status alone.
    QTest::newRow("receipt data, su")
        << QByteArray("GET") << QByteArray("getdataforreceipt.json") << QByteArray() << 200
        << QJsonObject{{"message", "Доступ запрещен. Не достаточно прав"}, {"result", 14}};
    // Without the "cashier" key the form is at fault and the answer is 400; the next row has the
    // key and gets as far as the unsupported command.
    QTest::newRow("save cashier without one")
        << QByteArray("POST") << QByteArray("savecashier.json") << QByteArray("{}") << 400
        << QJsonObject{{"message", "Bad Request"}, {"result", 33554832}};
    QTest::newRow("save cashier")
        << QByteArray("POST") << QByteArray("savecashier.json")
        << QByteArray("{\"cashier\": {\"login\": \"vera\", \"password\": \"Vv-77x\"}}") << 200
        << QJsonObject{{"message", "Команда не поддерживается"}, {"result", 1}};
    QTest::newRow("remove cashier")
        << QByteArray("GET") << QByteArray("removecashier.json?cashierid=3") << QByteArray() << 200
        << QJsonObject{{"message", "Команда не поддерживается"}, {"result", 1}};
}

void TestDaemonService::refusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QJsonObject, answer);

    const DaemonFixture::Reply r =
        fx_->request(method, "/api350/v1/" + path, {{"Content-Type", "application/json"}}, body);
    QCOMPARE(r.status, status);
    QCOMPARE(r.json(), answer);
    // Checked after every row, so the row that follows "save cashier" looks again for the
    // password, at a time when more of the log has been written.
    QVERIFY(!fx_->daemonLog().contains(QLatin1String("Vv-77x")));
}

void TestDaemonService::login()
{
    const DaemonFixture::Reply r = fx_->get("/api350/v1/login.json");
    QCOMPARE(r.status, 200);
    QJsonObject body = r.json();
    QCOMPARE(body.keys(), QStringList({"cashier", "result"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject cashier = body.value("cashier").toObject();
    // The plain form must leave the password out; the raw form below returns it, which is why the
    // log is searched after both requests.
    QVERIFY(!cashier.contains("password"));
    QCOMPARE(cashier.value("login").toString(), fx_->suLogin());
    QCOMPARE(cashier.value("id").toInt(), int(DaemonFixture::SU_ID));
    const QJsonObject rights = cashier.value("permissions").toObject();
    QCOMPARE(rights.size(), 13);
    // Compares with the JSON value true, so a 1 or the text "true" would fail, and the message
    // names the permission concerned.
    for (auto it = rights.begin(); it != rights.end(); ++it)
        QVERIFY2(it.value() == QJsonValue(true), qPrintable(it.key()));

    const DaemonFixture::Reply raw = fx_->get("/api350/v1/login.json?raw=1");
    QCOMPARE(raw.status, 200);
    body = raw.json();
    QCOMPARE(body.keys(), QStringList({"data", "descr", "result", "uid"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject record = body.value("data").toObject();
    QCOMPARE(record.value("login").toString(), fx_->suLogin());
    QCOMPARE(record.value("permissions").toInt(), int(Cashier::ALL_PERMISSIONS));
    QCOMPARE(record.value("password").toString(), fx_->suPassword());

    // A later answer: the lines of both requests are in the log file by then.
    QCOMPARE(fx_->get("/coreversion.json", {}, false).status, 200);
    const QString log = fx_->daemonLog();
    QVERIFY(log.contains(QLatin1String("/api350/v1/login.json?raw=1")));
    QVERIFY(!log.contains(fx_->suPassword()));
    // The PIN as its map forms give it: a text and a number.
    const QString pin = QString::number(fx_->suPin());
    // A bare search for the digits could hit a time or an id by chance. With a PIN of 1234 this
    // finds "1234" in quotes and pin: 1234 or pin=1234, but not :12345, because of the word
    // boundary.
    const QRegularExpression pinValue(QStringLiteral("\"%1\"|[:=]\\s*%1\\b").arg(pin));
    QVERIFY2(!pinValue.match(log).hasMatch(), qPrintable(pinValue.match(log).captured()));
}

void TestDaemonService::lostCashierRecordReadAgain()
{
    // Cashier 1 beside su, and the register's first reply to a cashier record (entry 1, at
    // the start's read of the table) lost on the line.
    DaemonFixture fx;
    DaemonFixture::Options options;
    // The fault names the request by its code, 0x101, the same code that is counted in
    // requestCodes() below.
    options.faults = {QStringLiteral("no-reply@0x101")};
    // The hook edits the emulator's state in place. The cashier is stored as a catalog record
    // under key 1, the same number as its id.
    options.state = [](EmuState &state) {
        Cashier cashier;
        cashier.setId(1);
        cashier.setName(QStringLiteral("Кассир Один"));
        cashier.setLogin(QStringLiteral("kassa1"));
        cashier.setPassword(QStringLiteral("4711"));
        cashier.setPin(1234);
        cashier.setPermissions(Cashier::Permissions::fromInt(1));
        state.cashiers.insert(1, cashier.toCatalogRecord());
    };
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));

    // Its log-in reads the table again instead of refusing the cashier until a restart.
    const DaemonFixture::Reply r = fx.get(
        "/api350/v1/login.json",
        {{"Authorization", httptest::basic(QStringLiteral("kassa1"), QStringLiteral("4711"))}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("cashier").toObject().value("id").toInt(), 1);
    // The daemon writes its log in its own process, so the line may arrive after the answer; the
    // macro polls for it until its timeout.
    QTRY_VERIFY(fx.daemonLog().contains(QStringLiteral("Ошибка чтения данных кассира: 509")));
    // Read whole, the table is not read for every request.
    const qsizetype reads = fx.requestCodes().count(0x101);
    QCOMPARE(fx.get("/api350/v1/login.json").status, 200);
    QCOMPARE(fx.requestCodes().count(0x101), reads);
}

void TestDaemonService::ofdSettings()
{
    const QJsonObject sent = loopbackOfd();
    const DaemonFixture::Reply saved =
        fx_->post("/api350/v1/saveofdcfg.json", QJsonObject{{"ofd", sent}});
    QCOMPARE(saved.status, 200);
    const QJsonObject body = saved.json();
    QVERIFY2(body.keys() == QStringList({"ofd", "result"}), saved.body.constData());
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject ofd = body.value("ofd").toObject();
    // Of the 13 keys the loop below compares 11; the values of "name" and "sname", sent empty, are
    // not compared.
    QCOMPARE(ofd.size(), 13);
    for (const char *key : {"addr", "port", "interval", "url", "labelsAddr", "labelsPort",
                            "keysAddr", "keysPort", "testTout", "keysTout", "inn"})
        QVERIFY2(ofd.value(QLatin1String(key)) == sent.value(QLatin1String(key)), key);

    const DaemonFixture::Reply loaded = fx_->get("/api350/v1/loadofdcfg.json");
    QCOMPARE(loaded.status, 200);
    // The whole answer must be equal, result included: loading gives the same form and values that
    // saving answered with. The new settings stay in the shared register, which is harmless as
    // this test is declared last.
    QCOMPARE(loaded.json(), body);
}

// Makes a QCoreApplication, so the test needs no display. The moc file is included after it
// because a class with Q_OBJECT that is defined in a source file needs its generated code in the
// same unit.
QTEST_GUILESS_MAIN(TestDaemonService)
#include "tst_daemonservice.moc"
