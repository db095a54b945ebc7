// The archive document routes and the offline-notification export over loopback, against a
// stand-in register thread that answers canned results: what each route puts into its
// transaction, what it refuses before any transaction, and how the export judges the
// register's answer and guards an export in flight.
#include "tests/filetestsupport.h"
#include "tests/httptestsupport.h"
#include "utils/appdirectories.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace httptest;

namespace {

using filetest::fileBytes;
using filetest::unzip;

// Ends in a slash, so the paths in the tables and in ROUTES are written without a leading one.
const QByteArray PREFIX = "/api350/v1/";

// fromJson gives a null document for malformed input, so a body that is not JSON, or is not an
// object, becomes {}. Lookups in it then find nothing and toInt() gives 0. The expected parameters
// in the tables pass through here as well, so a typing error in one of those would read as {} too.
QJsonObject jsonOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Closes with its own CRLF, because request() pastes it straight into the header block.
QByteArray suHeader()
{
    return "Authorization: " + basic(CannedRegister::LOGIN, CannedRegister::PASSWORD) + "\r\n";
}

// The path goes into the request line as it is, so any blank or backslash in a query must already
// be percent-encoded by the caller. POST and PUT also go out with an empty body. With auth false
// the Authorization header is left out altogether rather than sent empty.
QByteArray request(const QByteArray &method, const QByteArray &path, bool auth = true)
{
    return method + " " + PREFIX + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           + (auth ? suHeader() : QByteArray()) + "Content-Length: 0\r\n\r\n";
}

// Looked up anew on every call, so it must not be used before initTestCase has set XDG_DATA_HOME.
QString offlineFolder()
{
    return AppDirectories().offlineNotifications();
}

// Shows whether a request left an export behind. QDir leaves hidden files out unless asked for
// them, so a name starting with a dot would not be listed.
QStringList offlineFiles()
{
    return QDir(offlineFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// The loops for OPTIONS, for requests without a log-in and for passwords in the log all walk this
// list, so a route added here is covered by the three of them.
const QStringList ROUTES = {
    "findfsdoc.json", "doccopy.json", "ofdticket.json",           "fiscaldoc.json",
    "tlvdoc.json",    "regdoc.json",  "offlineNotifications.bin", "offlineNotifications.zip",
};

} // namespace

// One register thread, one server and one data folder serve all the tests, which Qt Test runs in
// the order of the slots. The register's list of taken transactions keeps growing, so tests
// compare counts against a value read just before the request. A failure or a hold set on the
// register stays in force until it is replaced, and the test that set it has to take it off again.
class TestReportsRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void transactions_data();
    void transactions();
    void otherMethodsNotFound_data();
    void otherMethodsNotFound();
    void optionsWithoutLogIn();
    void withoutLogIn_data();
    void withoutLogIn();
    void noPasswordInLog();

    void exportAnswers_data();
    void exportAnswers();
    void exportNameRefused_data();
    void exportNameRefused();
    void storedExport();
    void exportInFlightConflict();

private:
    // Sends the request and returns the transactions it handed the register, log-in aside.
    QList<CoreTransaction> run(const QByteArray &bytes, Response &response);

    // Becomes the data home for the run; QTemporaryDir deletes it with its contents when the test
    // object is destroyed.
    QTemporaryDir dir_;
    QByteArray oldDataHome_;
    CannedRegister register_;
    // Declared after register_, so it is destroyed before it.
    HttpServerThread server_;
    // Stays 0 until initTestCase has started the server.
    quint16 port_ = 0;
};

// The environment is changed before either thread starts, since changing it while other threads
// may read it is not thread-safe, and before the first lookup of the export folder. The folder has
// to exist already because storedExport writes a file straight into it. The port is read only
// after the server reports that it started.
void TestReportsRoutes::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    QVERIFY(dir_.isValid());
    oldDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
    QVERIFY(QDir(offlineFolder()).exists());
    register_.start();
    QVERIFY(server_.startServer());
    port_ = server_.port();
}

void TestReportsRoutes::cleanupTestCase()
{
    // The register thread ends before the environment is changed back.
    register_.stop();
    qputenv("XDG_DATA_HOME", oldDataHome_);
}

// Notes how many transactions the register has taken, waits for the whole response, then returns
// whatever was added since. A GET of findfsdoc.json with a log-in adds two, the log-in check and
// the search, and one is returned. A request that got no further than its log-in returns an empty
// list, just like one that never reached the register, so tests that must tell these apart compare
// takenCount() themselves.
QList<CoreTransaction> TestReportsRoutes::run(const QByteArray &bytes, Response &response)
{
    const int before = register_.takenCount();
    response = RawClient::request(port_, bytes);
    QList<CoreTransaction> out = register_.taken().mid(before);
    // Only a leading log-in is dropped; a second one would stay in the list and break the size
    // checks.
    if (!out.isEmpty() && out.first().operation() == CoreApiConst::OpCheckLogin)
        out.removeFirst();
    return out;
}

// Each row gives a query and what must come out of it: the operation, the complete parameter map
// and the external id set on the transaction itself. The map is compared as a whole, so an extra
// parameter fails a row just as a missing one does.
void TestReportsRoutes::transactions_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QString>("externalId");

    const int find = CoreApiConst::OpFindFsDocument;
    const int parsed = CoreApiConst::OpRegArchiveDocument;
    const int tlv = CoreApiConst::OpRegArchiveTlvDocument;
    const int copy = CoreApiConst::OpCopyDocument;

    QTest::newRow("fd before number") << QByteArray("findfsdoc.json?fd=12&number=5") << find
                                      << QByteArray(R"({"fd": 12})") << QString();
    // The number key is the fallback for fd, and its value still travels as "fd".
    QTest::newRow("number alone") << QByteArray("findfsdoc.json?number=5") << find
                                  << QByteArray(R"({"fd": 5})") << QString();
    QTest::newRow("key in capitals")
        << QByteArray("findfsdoc.json?FD=12") << find << QByteArray(R"({"fd": 12})") << QString();
    // A key that is present but empty still counts as given: it becomes 0 and number=5 is not
    // looked at.
    QTest::newRow("empty fd wins") << QByteArray("findfsdoc.json?fd=&number=5") << find
                                   << QByteArray(R"({"fd": 0})") << QString();
    QTest::newRow("fd no number") << QByteArray("findfsdoc.json?fd=abc") << find
                                  << QByteArray(R"({"fd": 0})") << QString();
    // 4294967308 is 2^32 + 12, so cutting it to 32 bits would give 12 and ask for a different
    // document. The expected 0 shows that the value is dropped, not wrapped.
    QTest::newRow("fd beyond 32 bits") << QByteArray("findfsdoc.json?fd=4294967308") << find
                                       << QByteArray(R"({"fd": 0})") << QString();
    QTest::newRow("negative fd") << QByteArray("findfsdoc.json?fd=-3") << find
                                 << QByteArray(R"({"fd": -3})") << QString();
    // Without either key the parameter is absent, unlike the 0 that an unreadable value gives.
    QTest::newRow("no query") << QByteArray("findfsdoc.json") << find << QByteArray("{}")
                              << QString();
    QTest::newRow("later key counts") << QByteArray("findfsdoc.json?fd=1&fd=2") << find
                                      << QByteArray(R"({"fd": 2})") << QString();
    QTest::newRow("ticket") << QByteArray("ofdticket.json?number=3")
                            << int(CoreApiConst::OpFindOfdTicket) << QByteArray(R"({"fd": 3})")
                            << QString();
    // fiscaldoc.json and tlvdoc.json, in the next row, hand over the same operation with the same
    // parameters.
    QTest::newRow("fiscaldoc") << QByteArray("fiscaldoc.json?fd=9")
                               << int(CoreApiConst::OpTlvDocument) << QByteArray(R"({"fd": 9})")
                               << QString();
    QTest::newRow("tlvdoc") << QByteArray("tlvdoc.json?fd=9") << int(CoreApiConst::OpTlvDocument)
                            << QByteArray(R"({"fd": 9})") << QString();

    // The word true in any case and any non-zero integer, negative ones included, select the
    // parsed document; blanks around the value are trimmed first. The value is an argument of
    // addRow and not part of its format, so the percent signs in it do no harm.
    for (const char *value : {"true", "TRUE", "1", "-2", "%20tRuE%20"})
        QTest::addRow("short=%s", value) << QByteArray("regdoc.json?number=1&short=") + value
                                         << parsed << QByteArray(R"({"number": 1})") << QString();
    // Zero, an empty or blank value and any word other than true select the TLV form, the same as
    // leaving the key out.
    for (const char *value : {"0", "false", "", "%20", "yes"})
        QTest::addRow("short=%s", value) << QByteArray("regdoc.json?number=1&short=") + value << tlv
                                         << QByteArray(R"({"number": 1})") << QString();
    QTest::newRow("no short") << QByteArray("regdoc.json?number=2") << tlv
                              << QByteArray(R"({"number": 2})") << QString();
    // This route reads only number; fd is passed over and the transaction goes out without
    // parameters instead of being refused.
    QTest::newRow("regdoc takes no fd")
        << QByteArray("regdoc.json?fd=3") << tlv << QByteArray("{}") << QString();
    QTest::newRow("regdoc negative") << QByteArray("regdoc.json?number=-255&short=1") << parsed
                                     << QByteArray(R"({"number": -255})") << QString();

    // With no document number the external id is the search key, so it travels as a parameter and
    // the transaction's own external id stays empty.
    QTest::newRow("copy by external id") << QByteArray("doccopy.json?externalid=ABC") << copy
                                         << QByteArray(R"({"externalId": "ABC"})") << QString();
    QTest::newRow("copy by externalId") << QByteArray("doccopy.json?externalId=ABC") << copy
                                        << QByteArray(R"({"externalId": "ABC"})") << QString();
    // The id is percent-decoded but not trimmed, so the leading blank stays. The export routes do
    // trim theirs, as storedExport shows.
    QTest::newRow("copy id as given") << QByteArray("doccopy.json?externalid=%20A%20B") << copy
                                      << QByteArray(R"({"externalId": " A B"})") << QString();
    // Once a number is given it is the search key, and the external id moves out of the parameters
    // onto the transaction.
    QTest::newRow("copy by number keeps the id")
        << QByteArray("doccopy.json?fd=7&externalid=ABC") << copy << QByteArray(R"({"fd": 7})")
        << QStringLiteral("ABC");
    // Zero is a given number too; it does not make the route fall back to searching by id.
    QTest::newRow("copy of 0 keeps the id") << QByteArray("doccopy.json?fd=0&externalid=R1") << copy
                                            << QByteArray(R"({"fd": 0})") << QStringLiteral("R1");
    QTest::newRow("copy by number key")
        << QByteArray("doccopy.json?number=4&externalid=ABC") << copy << QByteArray(R"({"fd": 4})")
        << QStringLiteral("ABC");
    // Even an empty request is handed over, and the answer is left to the register.
    QTest::newRow("copy without anything")
        << QByteArray("doccopy.json") << copy << QByteArray("{}") << QString();
}

void TestReportsRoutes::transactions()
{
    QFETCH(QByteArray, path);
    QFETCH(int, operation);
    QFETCH(QByteArray, params);
    QFETCH(QString, externalId);

    Response r;
    const QList<CoreTransaction> sent = run(request("GET", path), r);
    QCOMPARE(sent.size(), 1);
    const CoreTransaction &t = sent.first();
    QCOMPARE(int(t.operation()), operation);
    // Both sides are compared as JSON, so the values count and not which integer type the variants
    // hold.
    QCOMPARE(QJsonObject::fromVariantMap(t.params()), jsonOf(params));
    QCOMPARE(t.externalId(), externalId);
    QCOMPARE(t.cashierLogin(), CannedRegister::LOGIN);
    QCOMPARE(t.cashierPassword(), CannedRegister::PASSWORD);
    QCOMPARE(t.uid().size(), 28);
    QVERIFY(t.toExt());
    QVERIFY(t.printResult());

    // A failed operation travels in the document envelope with status 200.
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(r.header("Access-Control-Allow-Methods"), QByteArray("GET, POST, OPTIONS"));
    const QJsonObject body = jsonOf(r.body);
    // No failure is set for these operations, so this is the code the canned register answers by
    // default.
    QCOMPARE(body.value("result").toInt(), int(CoreApiConst::ErrUnsupportedCommand));
    QVERIFY(body.contains("message"));
    // A failed operation leaves the document key out instead of sending it empty.
    QVERIFY(!body.contains("document"));
}

void TestReportsRoutes::otherMethodsNotFound_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("POST findfsdoc") << QByteArray("POST") << QByteArray("findfsdoc.json?fd=1");
    QTest::newRow("POST regdoc") << QByteArray("POST") << QByteArray("regdoc.json");
    QTest::newRow("PUT doccopy") << QByteArray("PUT") << QByteArray("doccopy.json?fd=1");
    QTest::newRow("DELETE tlvdoc") << QByteArray("DELETE") << QByteArray("tlvdoc.json?fd=1");
}

void TestReportsRoutes::otherMethodsNotFound()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);

    Response r;
    // run() hides the log-in, so the count is taken here to prove that exactly one transaction,
    // the log-in, was made.
    const int before = register_.takenCount();
    QVERIFY(run(request(method, path), r).isEmpty());
    // The log-in ran first.
    QCOMPARE(register_.takenCount(), before + 1);
    QCOMPARE(r.status, 404);
    // Compared byte for byte, which fixes the four-space indent, the key order and the closing
    // line feed as well. In each refusal checked in this file the result is the HTTP status plus
    // 33554432, here 404 + 33554432 = 33554836.
    QCOMPARE(r.body,
             QByteArray("{\n    \"message\": \"Not Found\",\n    \"result\": 33554836\n}\n"));
}

void TestReportsRoutes::optionsWithoutLogIn()
{
    for (const QString &route : ROUTES) {
        Response r;
        // The count must not move at all: a preflight request has no credentials, so not even a
        // log-in check may reach the register.
        const int before = register_.takenCount();
        run(request("OPTIONS", route.toUtf8(), false), r);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Access-Control-Allow-Credentials"), QByteArray("true"));
        QVERIFY(r.body.isEmpty());
        QCOMPARE(register_.takenCount(), before);
    }
}

// Eight routes by two methods give 16 rows. POST on a document route is 404 for a logged-in
// client, so expecting 401 for it here proves that the log-in is judged before the method. The
// external id would name the export file if one were made.
void TestReportsRoutes::withoutLogIn_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    for (const QString &route : ROUTES) {
        for (const char *method : {"GET", "POST"})
            QTest::addRow("%s %s", method, qPrintable(route))
                << QByteArray(method) << (route.toUtf8() + "?fd=1&externalid=W");
    }
}

void TestReportsRoutes::withoutLogIn()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);

    Response r;
    const int before = register_.takenCount();
    run(request(method, path, false), r);
    QCOMPARE(r.status, 401);
    QVERIFY(r.hasHeader("WWW-Authenticate"));
    QCOMPARE(
        r.body,
        QByteArray("{\n    \"message\": \"DOSTUP ZAPRESCHEN\",\n    \"result\": 33554833\n}\n"));
    // A missing header is refused without asking the register to check anything.
    QCOMPARE(register_.takenCount(), before);
    QVERIFY(offlineFiles().isEmpty());
}

void TestReportsRoutes::noPasswordInLog()
{
    // Has to exist before the first request so that it catches the lines of all of them.
    LogCapture log;
    for (const QString &route : ROUTES) {
        Response r;
        // The query carries a password of its own, so the logged URL is put to the test along with
        // the Authorization header.
        run(request("GET", route.toUtf8() + "?fd=1&number=2&short=1&password=Qz9"), r);
        // The routes end in different statuses; it only matters that an answer came and the
        // request ran through.
        QVERIFY(r.status != 0);
    }
    // With nothing captured the searches below would pass without proving anything.
    QVERIFY(!log.lines().isEmpty());
    // mid(6) cuts off "Basic " and leaves the encoded credentials, which would give the password
    // away as surely as the plain text.
    const QByteArray header = basic(CannedRegister::LOGIN, CannedRegister::PASSWORD);
    for (const QString &secret :
         {CannedRegister::PASSWORD, QString::fromLatin1(header.mid(6)), QStringLiteral("Qz9")})
        QVERIFY2(log.containing(secret).isEmpty(), qPrintable(log.containing(secret).join('\n')));
    // Each route's own line names its URL.
    QVERIFY(!log.containing(QStringLiteral("/api350/v1/regdoc.json?fd=1")).isEmpty());
}

// Two of the register's codes count as having nothing to hand over and become an empty 204; the
// failed export becomes a 500.
void TestReportsRoutes::exportAnswers_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");

    const int noData = CoreApiConst::ErrFsNoData;
    const int online = CoreApiConst::ErrOfflineOnly;
    const int failed = CoreApiConst::ErrOfflineExportFile;
    QTest::newRow("nothing to export") << noData << QByteArray("offlineNotifications.bin") << 204;
    QTest::newRow("not offline") << online << QByteArray("offlineNotifications.zip?externalid=B")
                                 << 204;
    QTest::newRow("export failed")
        << failed << QByteArray("offlineNotifications.bin?externalid=B") << 500;
}

void TestReportsRoutes::exportAnswers()
{
    QFETCH(int, code);
    QFETCH(QByteArray, path);
    QFETCH(int, status);

    register_.failWith(CoreApiConst::OpGetOfflineNotifications, CoreApiConst::ErrorCode(code));
    Response r;
    // Both methods are served here, whereas the document routes answer POST with 404.
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        const QList<CoreTransaction> sent = run(request(method, path), r);
        QCOMPARE(sent.size(), 1);
        const CoreTransaction &t = sent.first();
        QCOMPARE(t.operation(), CoreApiConst::OpGetOfflineNotifications);
        // Holds for the rows with externalid=B too: the id is not passed on as a parameter.
        QVERIFY(t.params().isEmpty());
        QCOMPARE(t.cashierLogin(), CannedRegister::LOGIN);
        QCOMPARE(t.uid().size(), 28);
        QCOMPARE(r.status, status);
        if (status == 204) {
            QVERIFY(r.body.isEmpty());
        } else {
            // The body is the general one for status 500, and the register's own error code does
            // not show in it.
            QCOMPARE(r.body, QByteArray("{\n    \"message\": \"Internal Server Error\",\n"
                                        "    \"result\": 33554932\n}\n"));
        }
    }
    // Pointing the failure at operation 0 takes it off the export for the tests that follow.
    register_.failWith(CoreApiConst::RemoteCommand(0), CoreApiConst::Ok);
    QVERIFY(offlineFiles().isEmpty());
}

// The id becomes a file name in the export folder, so names for the folder itself or its parent,
// and names with either kind of separator, are refused. %5C reaches the check decoded, as a
// backslash.
void TestReportsRoutes::exportNameRefused_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("..") << QByteArray("externalid=..");
    QTest::newRow(".") << QByteArray("EXTERNALID=.");
    QTest::newRow("slash") << QByteArray("externalid=a/b");
    QTest::newRow("backslash") << QByteArray("externalid=a%5Cb");
}

void TestReportsRoutes::exportNameRefused()
{
    QFETCH(QByteArray, query);
    for (const char *route : {"offlineNotifications.bin?", "offlineNotifications.zip?"}) {
        Response r;
        // An empty list means that only the log-in reached the register; the name is judged before
        // an export is asked for.
        QVERIFY(run(request("GET", QByteArray(route) + query), r).isEmpty());
        QCOMPARE(r.status, 400);
        QCOMPARE(jsonOf(r.body).value("result").toInt(), 33554832);
    }
    QVERIFY(offlineFiles().isEmpty());
    // Looks one level further up, in the data home, for a file that landed outside the export
    // folder.
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList());
}

void TestReportsRoutes::storedExport()
{
    // The 306 bytes include a zero after the first four and a 0xff, so treating them as text
    // anywhere on the way would cut or change them.
    const QByteArray records = QByteArray::fromHex("0102030400ff") + QByteArray(300, '\x7f');
    const QString path = QDir(offlineFolder()).filePath(QStringLiteral("S-1"));
    {
        // The inner block closes the file, and so flushes it, before the server is asked for it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(records);
    }
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        Response r;
        // The id arrives as " S-1 " under a key in mixed case and still finds S-1. No transaction
        // follows the log-in, so the records come from disk.
        QVERIFY(run(request(method, "offlineNotifications.bin?ExternalId=%20S-1%20"), r).isEmpty());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, records);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
    }

    // The archive is made beside the file once, with the file as its one entry.
    Response zipped;
    QVERIFY(run(request("GET", "offlineNotifications.zip?externalid=S-1"), zipped).isEmpty());
    QCOMPARE(zipped.status, 200);
    QCOMPARE(zipped.header("Content-Type"), QByteArray("application/zip"));
    QVERIFY(zipped.body.startsWith("PK\x03\x04"));
    QCOMPARE(fileBytes(path + ".zip"), zipped.body);
    // -Z1 lists bare entry names, one to a line, so this also proves that no folder path was
    // stored; -p below writes the entry's content to standard output.
    QCOMPARE(unzip({"-Z1", path + ".zip"}), QByteArray("S-1\n"));
    QCOMPARE(unzip({"-p", path + ".zip"}), records);

    // A stored archive is answered as it is, also after its file changed; without the file
    // the register is asked again.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("other");
    }
    Response again;
    QVERIFY(run(request("GET", "offlineNotifications.zip?externalid=S-1"), again).isEmpty());
    QCOMPARE(again.body, zipped.body);
    QVERIFY(QFile::remove(path));
    // The archive still lies there, but it does not count without its file. The export is asked
    // for again, and as no failure is set for it the register's default answer ends in a 500.
    QCOMPARE(run(request("GET", "offlineNotifications.zip?externalid=S-1"), again).size(), 1);
    QCOMPARE(again.status, 500);
    // The failed export left the old archive in place, so the test removes it itself.
    QVERIFY(QFile::remove(path + ".zip"));
}

void TestReportsRoutes::exportInFlightConflict()
{
    // Set before anything is sent, so that the export cannot slip through before the hold is
    // there.
    register_.hold(CoreApiConst::OpGetOfflineNotifications);
    register_.failWith(CoreApiConst::OpGetOfflineNotifications, CoreApiConst::ErrFsNoData);
    const int before = register_.takenCount();

    RawClient first;
    QVERIFY(first.connectTo(port_));
    // send() does not wait for the response, which leaves this thread free to open the second
    // connection.
    first.send(request("GET", "offlineNotifications.bin?externalid=C"));
    // Its log-in and its export reached the register; the export waits there.
    QVERIFY(register_.waitTaken(before + 2));
    QCOMPARE(register_.taken().last().operation(), CoreApiConst::OpGetOfflineNotifications);

    RawClient second;
    QVERIFY(second.connectTo(port_));
    // Asks for the other format with the same id: the guard goes by id and not by route.
    second.send(request("GET", "offlineNotifications.zip?externalid=C"));
    // Its log-in queues behind the export.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessingQueue().count(), 1, WAIT_MS);
    // Released only once the second request is known to be waiting; otherwise the first could
    // finish before the second arrived, and there would be no conflict to see.
    register_.release();

    Response r;
    QVERIFY(second.read(r));
    QCOMPARE(r.status, 409);
    QCOMPARE(r.body,
             QByteArray("{\n    \"message\": \"Conflict\",\n    \"result\": 33554841\n}\n"));
    QVERIFY(first.read(r));
    QCOMPARE(r.status, 204);
    // The three are both log-ins and the first export; the second export was never handed over.
    QCOMPARE(register_.takenCount(), before + 3);

    // Once the first is answered the id is free again.
    register_.hold(CoreApiConst::RemoteCommand(0));
    Response again;
    // The export reaches the register this time, so neither the 409 nor the finished export left
    // the id claimed.
    const QList<CoreTransaction> sent =
        run(request("GET", "offlineNotifications.bin?externalid=C"), again);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(again.status, 204);
    register_.failWith(CoreApiConst::RemoteCommand(0), CoreApiConst::Ok);
}

// Runs on QCoreApplication, which gives the event loop the sockets need without a display.
QTEST_GUILESS_MAIN(TestReportsRoutes)
#include "tst_reportsroutes.moc"
