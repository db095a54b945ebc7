// The integrator's guide to the HTTP API (docs/http-api.md) and its OpenAPI document
// (docs/openapi.yaml) held to the daemon: the document passes the OpenAPI validator and
// redocly's recommended rules without an error, every operation has tags and a description and
// every path its OPTIONS, every example validates against its schema; the routes of the
// daemon's route table, each method they serve, are those both documents name, neither more nor
// fewer; the curl lines of the guide and the README pass the document's query parameters,
// content types and request schemas as written, as a validating proxy would take them; and the
// guide's shop day, run request by request as the guide writes it against the daemon on the
// emulator, answers what the guide shows (in its keys and codes, the values that change from run
// to run aside), each answer valid by the OpenAPI schema of its route and status.
#include "tests/curlexamples.h"
#include "tests/harness/daemonfixture.h"
#include "tests/harness/fakeservers.h"
#include "workers/httproutetable.h"
#include "workers/httpworkersfactory.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <tuple>

namespace {

const QString SOURCE_DIR = QStringLiteral(TOLVA_SOURCE_DIR);
const QString GUIDE = SOURCE_DIR + QStringLiteral("/docs/http-api.md");
const QString README = SOURCE_DIR + QStringLiteral("/README.md");
const QString OPENAPI = SOURCE_DIR + QStringLiteral("/docs/openapi.yaml");
const QString HELPER = SOURCE_DIR + QStringLiteral("/daemon/tests/apidocs.cjs");
// The guide's shop day as a shop's developer writes it against the typed client.
const QString TYPED_DAY = SOURCE_DIR + QStringLiteral("/daemon/tests/shopday.ts");
const QString SHOP_DAY_HEADING = QStringLiteral("## A shop's day");
const QString ROUTES_HEADING = QStringLiteral("## Routes");
// The README's section whose curl lines a reader types against the run command.
const QString README_RUN_HEADING = QStringLiteral("## Run the daemon against the emulator");
// A safety limit of the helper's run, never a measure of speed.
const int HELPER_LIMIT_MS = 120000;

// The values of an answer that change from run to run: the storage's signs, the checks' and
// the requests' ids, the QR text that holds a sign, the build date.
const QSet<QString> CHANGING = {
    QStringLiteral("fiscalSign"), QStringLiteral("fiscalCode"), QStringLiteral("qr"),
    QStringLiteral("uid"),        QStringLiteral("buildDt"),    QStringLiteral("pin"),
};

// The node helper's output and exit code for the arguments.
struct HelperRun
{
    int code = -1;
    QString output;
};

HelperRun runHelper(const QStringList &arguments)
{
    QProcess node;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"),
                       QStringLiteral(TOLVA_API_TOOLS_DIR) + QStringLiteral("/node_modules"));
    node.setProcessEnvironment(environment);
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral(TOLVA_NODE), QStringList{HELPER} + arguments);
    HelperRun run;
    if (!node.waitForFinished(HELPER_LIMIT_MS)) {
        node.kill();
        node.waitForFinished();
        run.output = QStringLiteral("the helper did not finish (scripts/install-deps.sh installs "
                                    "Node.js and the validator): ")
                     + node.errorString();
        return run;
    }
    run.output = QString::fromUtf8(node.readAll());
    run.code = node.exitStatus() == QProcess::NormalExit ? node.exitCode() : -1;
    return run;
}

// A route as "METHOD PATH", the path argument written "{…}" as the documents write it.
QString routeName(const QString &method, QString path)
{
    static const QRegularExpression argument(QStringLiteral("\\{[^}]*\\}|<arg>"));
    return method + QLatin1Char(' ') + path.replace(argument, QStringLiteral("{name}"));
}

// Every route of the daemon's table with each method it serves; the root's rule, which serves
// none and answers every request 404, is no route of the API.
QSet<QString> tableRoutes()
{
    QHttpServer server;
    HttpWorkersFactory::initHttpServer(&server);
    const QList<QPair<QHttpServerRequest::Method, QString>> methods = {
        {QHttpServerRequest::Method::Get, QStringLiteral("GET")},
        {QHttpServerRequest::Method::Post, QStringLiteral("POST")},
        {QHttpServerRequest::Method::Put, QStringLiteral("PUT")},
        {QHttpServerRequest::Method::Delete, QStringLiteral("DELETE")},
        {QHttpServerRequest::Method::Patch, QStringLiteral("PATCH")},
        {QHttpServerRequest::Method::Head, QStringLiteral("HEAD")},
    };
    QSet<QString> routes;
    for (const HttpRouteTable::Route &route : HttpRouteTable::of(&server)->routes()) {
        for (const auto &method : methods) {
            if (route.served.testFlag(method.first))
                routes.insert(routeName(method.second, route.pattern));
        }
    }
    return routes;
}

// The guide's table of routes: a row a path, its methods in the second column.
QSet<QString> guideRoutes(QString &error)
{
    const QStringList lines = curlexamples::fileLines(GUIDE, error);
    const int start = lines.indexOf(ROUTES_HEADING);
    if (start < 0) {
        error = QStringLiteral("the guide has no section %1").arg(ROUTES_HEADING);
        return {};
    }
    static const QRegularExpression row(QStringLiteral("^\\| `(/[^`]*)` \\| ([A-Z, ]+) \\|"));
    QSet<QString> routes;
    for (int i = start + 1; i < lines.size() && curlexamples::headingLevel(lines.at(i)) != 2; ++i) {
        const QRegularExpressionMatch m = row.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        for (const QString &method : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            routes.insert(routeName(method.trimmed(), m.captured(1)));
    }
    return routes;
}

QString listed(QStringList names)
{
    names.sort();
    return names.join(QStringLiteral("; "));
}

// What one set holds and the other lacks, both ways.
QString difference(const QSet<QString> &table, const QSet<QString> &documented)
{
    QStringList faults;
    const QSet<QString> missing = table - documented;
    const QSet<QString> extra = documented - table;
    if (!missing.isEmpty())
        faults << QStringLiteral("not documented: ") + listed(missing.values());
    if (!extra.isEmpty())
        faults << QStringLiteral("no such route: ") + listed(extra.values());
    return faults.join(QLatin1Char('\n'));
}

// The requests of curl lines as the helper's "requests" command reads them.
QJsonArray requestsOf(const QList<curlexamples::Example> &examples)
{
    QJsonArray requests;
    for (const curlexamples::Example &example : examples) {
        requests.append(QJsonObject{
            {QStringLiteral("method"),
             example.body ? QStringLiteral("POST") : QStringLiteral("GET")},
            {QStringLiteral("path"), QString::fromUtf8(example.path)},
            {QStringLiteral("contentType"), QString::fromUtf8(example.contentType)},
            {QStringLiteral("body"),
             example.body ? QJsonValue(QString::fromUtf8(*example.body)) : QJsonValue()},
        });
    }
    return requests;
}

// The helper's run over a JSON array it reads from a file.
HelperRun runHelperOn(const QString &command, const QJsonArray &list)
{
    QTemporaryDir dir;
    HelperRun failed;
    if (!dir.isValid()) {
        failed.output = QStringLiteral("no temporary folder");
        return failed;
    }
    QFile file(dir.filePath(QStringLiteral("list.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(list).toJson()) < 0) {
        failed.output = QStringLiteral("cannot write ") + file.fileName();
        return failed;
    }
    file.close();
    return runHelper({command, OPENAPI, file.fileName()});
}

} // namespace

class TestApiDocs : public QObject
{
    Q_OBJECT

private slots:
    void openApi_data();
    void openApi();
    void typedClient_data();
    void typedClient();
    void documentRefuses();
    void routesAreDocumented();
    void curlLinesPassTheDocument_data();
    void curlLinesPassTheDocument();
    void shopDay();
};

// The checks of the document alone: the OpenAPI validator, redocly's recommended rules (a
// fault for each error), tags and a description on every operation and OPTIONS on every path,
// every example against its schema.
void TestApiDocs::openApi_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("valid") << QStringLiteral("validate");
    QTest::newRow("lint") << QStringLiteral("lint");
    QTest::newRow("described") << QStringLiteral("described");
    QTest::newRow("examples") << QStringLiteral("examples");
}

void TestApiDocs::openApi()
{
    QFETCH(QString, command);
    const HelperRun run = runHelper({command, OPENAPI});
    QVERIFY2(run.code == 0, qPrintable(run.output));
}

// The shop day in TypeScript against the types generated from the document, through
// `tsc --strict`: the document as it is gives no error, and the same document with the raw form
// put back as a branch of every envelope (so that `result === 0` no longer narrows) gives errors,
// which shows the check catches a document that spoils the narrowing.
void TestApiDocs::typedClient_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("compiles") << QStringLiteral("client");
    QTest::newRow("spoiled narrowing fails") << QStringLiteral("client-spoiled");
}

void TestApiDocs::typedClient()
{
    QFETCH(QString, command);
    const HelperRun run = runHelper({command, OPENAPI, TYPED_DAY});
    QVERIFY2(run.code == 0, qPrintable(run.output));
}

// Bodies the daemon refuses, which a validating proxy built from the document refuses too: the
// item codes outside the sets the daemon takes, a product code that is no {"type", "data"}, a
// marking check without a code. One run of the helper over them all, each under an external id
// of its own, so that each fault names its case.
void TestApiDocs::documentRefuses()
{
    const QString sale = QStringLiteral(
        R"({"document": {"paymentAttr": 1, "tax": 1, "cashier": "Иванова", "operations": [{"name": )"
        R"("Хлеб", "price": "45.50", "quantity": "1", %1}], "cash": "45.50"}})");
    const QString receipt = QStringLiteral("/api350/v1/receipt.json");
    const QList<std::tuple<QString, QString, QString>> cases = {
        {QStringLiteral("vatrate-13"), receipt,
         sale.arg(QStringLiteral(R"("vatRate": 13, "type": 1, "paymentType": 4)"))},
        {QStringLiteral("vatrate-text-0"), receipt,
         sale.arg(QStringLiteral(R"("vatRate": "0", "type": 1, "paymentType": 4)"))},
        {QStringLiteral("type-28"), receipt,
         sale.arg(QStringLiteral(R"("vatRate": 1, "type": 28, "paymentType": 4)"))},
        {QStringLiteral("paymenttype-8"), receipt,
         sale.arg(QStringLiteral(R"("vatRate": 1, "type": 1, "paymentType": 8)"))},
        {QStringLiteral("unit-7"), receipt,
         sale.arg(QStringLiteral(R"("vatRate": 1, "type": 1, "paymentType": 4, "unit": 7)"))},
        {QStringLiteral("productcode-text"), receipt,
         sale.arg(QStringLiteral(
             R"("vatRate": 1, "type": 1, "paymentType": 4, "productCode": "4600000000000")"))},
        {QStringLiteral("labelcheck-without-code"), QStringLiteral("/api350/v1/labelcheck.json"),
         QStringLiteral(R"({"document": {"excpectedStatus": 1, "quantity": "1", "unit": 0}})")},
    };
    QJsonArray requests;
    QStringList names;
    for (const auto &[id, path, body] : cases) {
        const QString name = path + QStringLiteral("?externalId=") + id;
        names << name;
        requests.append(QJsonObject{
            {QStringLiteral("method"), QStringLiteral("POST")},
            {QStringLiteral("path"), name},
            {QStringLiteral("contentType"), QStringLiteral("application/json")},
            {QStringLiteral("body"), body},
        });
    }
    const HelperRun run = runHelperOn(QStringLiteral("requests"), requests);
    QVERIFY2(run.code == 1, qPrintable(run.output));
    for (const QString &name : names)
        QVERIFY2(run.output.contains(QStringLiteral("POST ") + name + QLatin1Char(':')),
                 qPrintable(name + QStringLiteral(" passed the document:\n") + run.output));
}

void TestApiDocs::routesAreDocumented()
{
    const QSet<QString> table = tableRoutes();
    QVERIFY(table.contains(QStringLiteral("POST /api350/v1/receipt.json")));

    const HelperRun run = runHelper({QStringLiteral("routes"), OPENAPI});
    QVERIFY2(run.code == 0, qPrintable(run.output));
    QSet<QString> openApi;
    for (const QString &line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        openApi.insert(routeName(line.left(blank), line.mid(blank + 1).trimmed()));
    }
    const QString openApiFaults = difference(table, openApi);
    QVERIFY2(openApiFaults.isEmpty(), qPrintable(QStringLiteral("openapi.yaml: ") + openApiFaults));

    QString error;
    const QSet<QString> guide = guideRoutes(error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString guideFaults = difference(table, guide);
    QVERIFY2(guideFaults.isEmpty(), qPrintable(QStringLiteral("http-api.md: ") + guideFaults));
}

// The curl lines as written, through the document's query parameters, content types and
// request schemas: what a validating proxy built from the document lets through.
void TestApiDocs::curlLinesPassTheDocument_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("heading");
    QTest::newRow("guide") << GUIDE << SHOP_DAY_HEADING;
    QTest::newRow("readme") << README << README_RUN_HEADING;
}

void TestApiDocs::curlLinesPassTheDocument()
{
    QFETCH(QString, file);
    QFETCH(QString, heading);
    QList<curlexamples::Example> examples;
    QString error;
    QVERIFY2(curlexamples::section(file, heading, SOURCE_DIR, examples, error), qPrintable(error));
    QVERIFY(std::any_of(examples.cbegin(), examples.cend(),
                        [](const curlexamples::Example &example) { return example.body; }));
    const HelperRun run = runHelperOn(QStringLiteral("requests"), requestsOf(examples));
    QVERIFY2(run.code == 0, qPrintable(run.output));
}

void TestApiDocs::shopDay()
{
    QList<curlexamples::Example> steps;
    QString error;
    QVERIFY2(curlexamples::section(GUIDE, SHOP_DAY_HEADING, SOURCE_DIR, steps, error),
             qPrintable(error));

    // As the run command leaves it: the operator settings at the fake servers.
    FakeServers fakes;
    QVERIFY2(fakes.start(QStringLiteral(TOLVAFAKES_PATH)), qPrintable(fakes.error()));
    DaemonFixture fx;
    QVERIFY2(fx.prepare(), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    QFile sample(SOURCE_DIR + QStringLiteral("/scripts/sample-registration.json"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QString ofdInn = QJsonDocument::fromJson(sample.readAll())
                               .object()
                               .value(QStringLiteral("document"))
                               .toObject()
                               .value(QStringLiteral("ofdInn"))
                               .toString();
    const DaemonFixture::Reply saved =
        fx.post("/api350/v1/saveofdcfg.json", QJsonObject{{"ofd", fakes.loopbackOfd(ofdInn)}});
    QVERIFY2(saved.json().value(QStringLiteral("result")).toInt(-1) == 0, saved.body.constData());

    QJsonArray answers;
    QStringList faults;
    for (const curlexamples::Example &step : steps) {
        const QByteArray method = step.body ? QByteArray("POST") : QByteArray("GET");
        const DaemonFixture::Reply reply =
            step.body
                ? fx.post(step.path, *step.body, {{"Content-Type", step.contentType}}, step.su)
                : fx.get(step.path, {}, step.su);
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        answers.append(QJsonObject{
            {QStringLiteral("method"), QString::fromLatin1(method)},
            {QStringLiteral("path"), QString::fromUtf8(step.path)},
            {QStringLiteral("status"), reply.status},
            {QStringLiteral("body"), doc.isObject() ? QJsonValue(doc.object()) : QJsonValue()},
        });
        const QJsonValue shown = curlexamples::withoutChanging(step.answer, CHANGING);
        const QJsonValue got = curlexamples::withoutChanging(doc.object(), CHANGING);
        if (reply.status == 200 && curlexamples::shownIn(shown, got))
            continue;
        // The whole answer, which the test's message would cut.
        qWarning().noquote() << step.line << "\n  answered" << reply.status << reply.body;
        faults << QStringLiteral("%1\n  answered %2").arg(step.line).arg(reply.status);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n')) + fx.logTails()));

    // The raw forms after the day, one route of each: the result's own form, a report's map under
    // "data", an archive read's map under "document", and a failure of each.
    const QList<QByteArray> rawPaths = {
        "/api350/v1/cashboxstatus.json?raw=1",
        "/api350/v1/payout.json?raw=1",
        "/api350/v1/xreport.json?RAW=1",
        "/api350/v1/cycleclose.json?raw=1",
        "/api350/v1/findfsdoc.json?fd=4&silent=1&raw=1",
        "/api350/v1/findfsdoc.json?fd=99&silent=1&raw=1",
    };
    for (const QByteArray &path : rawPaths) {
        const DaemonFixture::Reply reply = fx.get(path, {}, true);
        QCOMPARE(reply.status, 200);
        answers.append(QJsonObject{
            {QStringLiteral("method"), QStringLiteral("GET")},
            {QStringLiteral("path"), QString::fromUtf8(path)},
            {QStringLiteral("status"), reply.status},
            {QStringLiteral("body"), QJsonDocument::fromJson(reply.body).object()},
        });
    }

    const HelperRun run = runHelperOn(QStringLiteral("answers"), answers);
    QVERIFY2(run.code == 0, qPrintable(run.output));
}

QTEST_GUILESS_MAIN(TestApiDocs)
#include "tst_apidocs.moc"
