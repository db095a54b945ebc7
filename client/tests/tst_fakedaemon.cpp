// FakeDaemon, the scripted answerer of the cashier program's widget tests, as the service API
// sees it: canned answers, a held answer, the requests recorded.

#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"

#include <QCoreApplication>
#include <QTest>

class TestFakeDaemon : public QObject
{
    Q_OBJECT

private slots:
    void cannedAndRecorded();
};

void TestFakeDaemon::cannedAndRecorded()
{
    QCoreApplication::setOrganizationName(QStringLiteral("kelvo"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_fakedaemon"));
    FakeDaemon daemon;
    QVERIFY(daemon.start());
    // The port is asked for only after start() has succeeded.
    clienttest::setAddress(QStringLiteral("127.0.0.1"), daemon.port());
    // The refusal travels in the JSON "result" of an answer with HTTP status 200, so the checks
    // below show that the result comes from the body.
    daemon.setAnswer("POST", QStringLiteral("/api350/v1/receipt.json"), 200,
                     R"({"result":3,"uid":"u","descr":"refused","data":{}})", 200);
    clienttest::RecordingApi api;
    CoreTransaction t;
    t.setOperation(CoreApiConst::OpReceipt);
    t.setParams({{"cash", "1.00"}});
    t.setCashierLogin(QStringLiteral("k"));
    t.setCashierPassword(QStringLiteral("p"));
    const CoreApiResult r = api.exec(t);
    QCOMPARE(int(r.result()), 3);
    QCOMPARE(r.descr(), QStringLiteral("refused"));

    // No answer set: 404, which the library reads as an unsupported command.
    t.setOperation(CoreApiConst::OpXReport);
    // The transaction is reused with its login and password; only the operation and the parameters
    // change. This call goes out as a GET, as the last checks show.
    t.setParams({});
    QCOMPARE(int(api.exec(t).result()), 1);

    const QList<FakeDaemon::Request> requests = daemon.requests();
    // A request with no canned answer is recorded too, in the order of arrival.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("POST"));
    QCOMPARE(requests.at(0).path, QStringLiteral("/api350/v1/receipt.json"));
    QCOMPARE(requests.at(0).query, QStringLiteral("raw=1"));
    // Compared byte for byte: the parameters are wrapped in a "document" object, written without
    // spaces.
    QCOMPARE(requests.at(0).body, QByteArray(R"({"document":{"cash":"1.00"}})"));
    // The login and password joined by a colon, in base64: "k:p" gives "azpw".
    QCOMPARE(requests.at(0).header("Authorization"), "Basic " + QByteArray("k:p").toBase64());
    QCOMPARE(requests.at(1).method, QByteArray("GET"));
    QCOMPARE(requests.at(1).path, QStringLiteral("/api350/v1/xreport.json"));
}

QTEST_GUILESS_MAIN(TestFakeDaemon)
#include "tst_fakedaemon.moc"
