// Every document the daemon makes under an external id is made once: the daemon executable
// against the register emulator, both as child processes. A registration, a re-registration,
// a shift's open and close and the storage's close are each sent twice under one id and once
// more after the daemon was started again; another body under the id is refused; a registration
// whose answer was lost to a kill is answered by its repeat; a copy by an id never made answers
// "not made". A document begun and left open by a request cut short never blocks the next one,
// and a document whose close reply came garbled is answered as the storage shows it: made, or
// the lost link while the storage cannot be read, never a failure of the close.
#include "data/fdfconstants.h"
#include "data/incomingreg.h"
#include "tests/harness/daemonfixture.h"
#include "tests/shiftreceiptroutes.h"
#include "tests/testsupport.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <future>

namespace {

using Reply = DaemonFixture::Reply;

// Generous: bounds a wait, measures nothing.
constexpr int WAIT_MS = 60000;
// The registration commit, whose reply the emulator holds while the daemon is killed.
constexpr int REGISTRATION_COMMIT = 0xA3;
constexpr int DUPLICATE_ID = 64;
constexpr int NO_DATA = 0x508;
constexpr int NO_LINK = 0x1FD;
// The close's failure to parse its reply.
constexpr int BAD_REPLY = 0x5FD;
// The archive lookup of one document.
constexpr int LOOKUP = 0x40;
const QString STARTING = QStringLiteral("SERVIS ESCHE NE ZAPUSCHEN");

// The storage the daemon starts on.
enum class Storage {
    Unregistered,
    ShiftClosed,
    ShiftOpen
};

QJsonObject emulatorState(const DaemonFixture &fx)
{
    return fx.emulatorCommand({{"cmd", "state"}}).value("state").toObject();
}

quint32 lastDocument(const DaemonFixture &fx)
{
    return quint32(emulatorState(fx).value("lastDocument").toDouble());
}

// The fiscal sign the emulator gave the document; 0 when it has no such document.
quint32 fiscalSignOf(const DaemonFixture &fx, quint32 number)
{
    const QJsonArray documents =
        emulatorState(fx).value("archive").toObject().value("documents").toArray();
    for (const QJsonValue &value : documents) {
        if (quint32(value.toObject().value("number").toDouble()) == number)
            return quint32(value.toObject().value("fiscalSign").toDouble());
    }
    return 0;
}

// The tests' sample registration as a client posts it; reason, when given, makes it a
// re-registration.
QJsonObject registrationBody(quint32 reason = 0)
{
    IncomingReg reg = testsupport::sampleRegistration();
    reg.setCashier(QStringLiteral("СИС. АДМИН"));
    QJsonObject document = QJsonObject::fromVariantMap(reg.toExternalMap());
    if (reason != 0)
        document.insert("reason", QString::number(reason));
    return {{"document", document}};
}

// The same request with one text of its document changed.
QJsonObject changed(QJsonObject body, const QString &key, const QString &value)
{
    QJsonObject document = body.value("document").toObject();
    document.insert(key, value);
    body.insert("document", document);
    return body;
}

// One kind of document: its route and the body of its first request (none for a GET).
struct Kind
{
    QByteArray route;
    QJsonObject body;
    int type;
};

// The request under the id; raw asks for the daemon's internal map forms.
Reply send(const DaemonFixture &fx, const Kind &kind, const QString &id, const QJsonObject &body,
           bool raw = false)
{
    const QByteArray path =
        "/api350/v1/" + kind.route + "?externalId=" + id.toLatin1() + (raw ? "&raw=1" : "");
    return body.isEmpty() ? fx.get(path) : fx.post(path, body);
}

quint32 signOf(const QJsonObject &document)
{
    return document.value("fiscalCode").toVariant().toString().toUInt();
}

// The type of the document open in the emulator's storage; 0 when none is.
int openType(const DaemonFixture &fx)
{
    return emulatorState(fx).value("archive").toObject().value("openType").toInt();
}

// The daemon and the emulator on the storage given, nothing left for the operator; false with
// the fixture's error.
bool startOn(DaemonFixture &fx, Storage storage)
{
    DaemonFixture::Options options;
    options.fiscalised = storage != Storage::Unregistered;
    options.cycleOpen = storage == Storage::ShiftOpen;
    options.state = [](EmuState &state) {
        state.storage.cycleNumber = 1;
        state.storage.ofdQueue.clear();
    };
    return fx.prepare(options) && fx.start();
}

QJsonObject receiptBody()
{
    return {{"document", QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument())}};
}

// The request's answer: its document, of the type and number given, signed as the storage
// holds it.
bool isDocument(const DaemonFixture &fx, const Reply &reply, int type, quint32 number)
{
    const QJsonObject document = reply.json().value("document").toObject();
    if (reply.json().value("result").toInt(-1) == 0 && document.value("type").toInt() == type
        && quint32(document.value("docNumber").toInt()) == number
        && signOf(document) == fiscalSignOf(fx, number) && signOf(document) != 0)
        return true;
    qWarning("not document %u of type %d: %s", number, type, reply.body.constData());
    return false;
}

} // namespace

class TestDaemonRepeats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachKindMadeOnce();
    void storageCloseMadeOnce();
    void lostRegistrationAnswer();
    void cutAfterStart_data();
    void cutAfterStart();
    void garbledClose_data();
    void garbledClose();

private:
    // Makes the document, repeats it, and checks that the repeat answers the first document
    // and that the storage made nothing more; the first answer's document.
    QJsonObject makeAndRepeat(DaemonFixture &fx, const Kind &kind, const QString &id);
    // The repeat of a made document answers it, once more in the raw form; another body under
    // the id is refused 64; nothing is signed.
    void checkRepeats(DaemonFixture &fx, const Kind &kind, const QString &id,
                      const QJsonObject &first, const QJsonObject &otherBody);
};

void TestDaemonRepeats::initTestCase()
{
    testsupport::useCLocale();
}

QJsonObject TestDaemonRepeats::makeAndRepeat(DaemonFixture &fx, const Kind &kind, const QString &id)
{
    const quint32 before = lastDocument(fx);
    const Reply first = send(fx, kind, id, kind.body);
    const QJsonObject document = first.json().value("document").toObject();
    if (first.json().value("result").toInt(-1) != 0 || document.value("type").toInt() != kind.type
        || quint32(document.value("docNumber").toInt()) != before + 1) {
        qWarning("%s: %s", kind.route.constData(), first.body.constData());
        return QJsonObject();
    }
    return document;
}

void TestDaemonRepeats::checkRepeats(DaemonFixture &fx, const Kind &kind, const QString &id,
                                     const QJsonObject &first, const QJsonObject &otherBody)
{
    const quint32 last = lastDocument(fx);
    const quint32 number = quint32(first.value("docNumber").toInt());
    QVERIFY(number != 0);
    QVERIFY(fiscalSignOf(fx, number) != 0);
    QCOMPARE(signOf(first), fiscalSignOf(fx, number));

    const Reply again = send(fx, kind, id, kind.body);
    QVERIFY2(again.json().value("result").toInt(-1) == 0, again.body.constData());
    const QJsonObject document = again.json().value("document").toObject();
    QCOMPARE(document.value("type").toInt(), kind.type);
    QCOMPARE(quint32(document.value("docNumber").toInt()), number);
    QCOMPARE(signOf(document), signOf(first));
    // In the form the repeat asks for.
    const Reply raw = send(fx, kind, id, kind.body, true);
    QVERIFY2(raw.json().value("result").toInt(-1) == 0, raw.body.constData());
    // The registration routes keep the document envelope; the shift routes answer "data".
    const QJsonObject rawDocument =
        raw.json().value(raw.json().contains("data") ? "data" : "document").toObject();
    QCOMPARE(quint32(rawDocument.value("docNumber").toInt()), number);
    QCOMPARE(signOf(rawDocument), signOf(first));

    const Reply other = send(fx, kind, id, otherBody);
    QVERIFY2(other.json().value("result").toInt(-1) == DUPLICATE_ID, other.body.constData());
    QVERIFY(!other.json().contains("document"));
    QCOMPARE(lastDocument(fx), last);
}

void TestDaemonRepeats::eachKindMadeOnce()
{
    DaemonFixture fx;
    QVERIFY2(fx.prepare(), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));

    const QJsonObject registration = registrationBody();
    const QJsonObject reRegistration = registrationBody(quint32(fdf::AnotherReasons));
    const QList<Kind> kinds = {
        {"registrate.json", registration, 1},
        {"registrate.json", reRegistration, 11},
        {"cycleopen.json", QJsonObject(), 2},
        {"cycleclose.json", QJsonObject(), 5},
    };
    const QStringList ids = {"reg-1", "rereg-1", "open-1", "close-1"};
    // Each kind's other body signs something else: another address of the registration, another
    // cashier of the shift's report.
    const QList<QJsonObject> others = {
        changed(registration, "address", QStringLiteral("г. Тверь, ул. Советская, 2")),
        changed(reRegistration, "address", QStringLiteral("г. Тверь, ул. Советская, 2")),
        QJsonObject{{"document", QJsonObject{{"cashier", QStringLiteral("Петрова")}}}},
        QJsonObject{{"document", QJsonObject{{"cashier", QStringLiteral("Петрова")}}}},
    };
    QList<QJsonObject> made;
    for (int i = 0; i < kinds.size(); ++i) {
        const QJsonObject first = makeAndRepeat(fx, kinds.at(i), ids.at(i));
        QVERIFY2(!first.isEmpty(), kinds.at(i).route.constData());
        made << first;
        checkRepeats(fx, kinds.at(i), ids.at(i), first, others.at(i));
        if (QTest::currentTestFailed())
            return;
    }
    // A registration's repeat is answered before the state checks: the register, registered
    // now, would refuse it as a new request, and with the shift open every registration.
    QCOMPARE(fx.get("/api350/v1/cycleopen.json?externalId=open-2").json().value("result").toInt(),
             0);
    const quint32 last = lastDocument(fx);

    // Once more after a restart: the same documents, nothing signed.
    QCOMPARE(fx.stopDaemon(), 0);
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    for (int i = 0; i < kinds.size(); ++i) {
        checkRepeats(fx, kinds.at(i), ids.at(i), made.at(i), others.at(i));
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(lastDocument(fx), last);

    // A copy by an id under which nothing was made is answered "not made"; one of a document
    // made, with that document.
    const DaemonFixture::LogMark mark = fx.logMark();
    Reply copy = fx.get("/api350/v1/doccopy.json?externalId=never-made&silent=1");
    QCOMPARE(copy.json().value("result").toInt(-1), NO_DATA);
    // An ordinary answer, logged as one.
    QTRY_VERIFY_WITH_TIMEOUT(fx.logSince(mark).contains(QStringLiteral("no document made")),
                             WAIT_MS);
    QVERIFY(!fx.logSince(mark).contains(QStringLiteral("CRITICAL")));
    copy = fx.get("/api350/v1/doccopy.json?externalId=open-1&silent=1");
    QCOMPARE(copy.json().value("result").toInt(-1), 0);
    QCOMPARE(copy.json().value("document").toObject().value("docNumber"),
             made.at(2).value("docNumber"));
}

void TestDaemonRepeats::storageCloseMadeOnce()
{
    DaemonFixture fx;
    DaemonFixture::Options options;
    options.fiscalised = true;
    // Nothing waits for the operator: the storage may be closed.
    options.state = [](EmuState &state) { state.storage.ofdQueue.clear(); };
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));

    const Kind close{"fsclose.json", QJsonObject(), 6};
    const QJsonObject other{{"document", QJsonObject{{"cashier", QStringLiteral("Петрова")}}}};
    const QJsonObject first = makeAndRepeat(fx, close, QStringLiteral("fs-close-1"));
    QVERIFY(!first.isEmpty());
    // The repeat is no request to close a closed storage.
    checkRepeats(fx, close, QStringLiteral("fs-close-1"), first, other);
    QCOMPARE(fx.stopDaemon(), 0);
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    checkRepeats(fx, close, QStringLiteral("fs-close-1"), first, other);
    QCOMPARE(lastDocument(fx), quint32(first.value("docNumber").toInt()));
}

void TestDaemonRepeats::lostRegistrationAnswer()
{
    DaemonFixture fx;
    QVERIFY2(fx.prepare(), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));

    // The storage signs the registration and holds its reply while the daemon is killed.
    QVERIFY(
        fx.addEmulatorFault(QStringLiteral("hold=%1@%2").arg(WAIT_MS).arg(REGISTRATION_COMMIT)));
    const QByteArray bytes =
        fx.requestBytes("POST", "/api350/v1/registrate.json?externalId=reg-lost",
                        {{"Content-Type", "application/json"}},
                        QJsonDocument(registrationBody()).toJson(QJsonDocument::Compact));
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [&fx, bytes]() { return fx.raw(bytes, 1); });
    QTRY_VERIFY_WITH_TIMEOUT(lastDocument(fx) == 1, WAIT_MS);
    fx.killDaemon();
    pending.wait();
    QVERIFY(pending.get().isEmpty());
    QVERIFY(fx.clearEmulatorFaults());

    // The start completes the registration; its repeat answers it, before and after another
    // start, and signs nothing.
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    const Kind registration{"registrate.json", registrationBody(), 1};
    const Reply repeat = send(fx, registration, QStringLiteral("reg-lost"), registration.body);
    QVERIFY2(repeat.json().value("result").toInt(-1) == 0, repeat.body.constData());
    const QJsonObject document = repeat.json().value("document").toObject();
    QCOMPARE(document.value("docNumber").toInt(), 1);
    QCOMPARE(document.value("type").toInt(), 1);
    checkRepeats(fx, registration, QStringLiteral("reg-lost"), document,
                 changed(registration.body, "address", QStringLiteral("г. Тверь")));
    QCOMPARE(fx.stopDaemon(), 0);
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    checkRepeats(fx, registration, QStringLiteral("reg-lost"), document,
                 changed(registration.body, "address", QStringLiteral("г. Тверь")));
    QCOMPARE(lastDocument(fx), 1u);
}

void TestDaemonRepeats::cutAfterStart_data()
{
    QTest::addColumn<int>("storage");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("type");
    // The request is cut by a kill once its start was executed, and the daemon started again;
    // else the document is found open by a daemon that runs (left by another run).
    QTest::addColumn<bool>("killed");
    // The next request comes under another id, not as the cut one's repeat.
    QTest::addColumn<bool>("newId");
    // A request of the kind can follow the document made.
    QTest::addColumn<bool>("another");

    const int unregistered = int(Storage::Unregistered);
    const int closed = int(Storage::ShiftClosed);
    const QJsonObject registration = registrationBody();
    const QJsonObject reRegistration = registrationBody(quint32(fdf::AnotherReasons));
    QTest::newRow("registration, repeat") << unregistered << QByteArray("registrate.json")
                                          << registration << 0xA2 << 1 << true << false << false;
    QTest::newRow("registration, new id") << unregistered << QByteArray("registrate.json")
                                          << registration << 0xA2 << 1 << true << true << false;
    QTest::newRow("re-registration") << closed << QByteArray("registrate.json") << reRegistration
                                     << 0xA2 << 11 << true << false << true;
    QTest::newRow("storage close") << closed << QByteArray("fsclose.json") << QJsonObject() << 0x04
                                   << 6 << true << false << false;
    QTest::newRow("settlement report") << closed << QByteArray("calcreport.json") << QJsonObject()
                                       << 0x18 << 21 << true << false << true;
    QTest::newRow("registration, found open")
        << unregistered << QByteArray("registrate.json") << registration << 0xA2 << 1 << false
        << true << false;
    QTest::newRow("storage close, found open")
        << closed << QByteArray("fsclose.json") << QJsonObject() << 0x04 << 6 << false << true
        << false;
}

void TestDaemonRepeats::cutAfterStart()
{
    QFETCH(int, storage);
    QFETCH(QByteArray, route);
    QFETCH(QJsonObject, body);
    QFETCH(int, start);
    QFETCH(int, type);
    QFETCH(bool, killed);
    QFETCH(bool, newId);
    QFETCH(bool, another);

    DaemonFixture fx;
    QVERIFY2(startOn(fx, Storage(storage)), qPrintable(fx.error()));
    const Kind kind{route, body, type};
    const quint32 before = lastDocument(fx);
    if (killed) {
        // The storage opens the document and holds the start's reply while the daemon is
        // killed.
        QVERIFY(fx.addEmulatorFault(QStringLiteral("hold=%1@%2").arg(WAIT_MS).arg(start)));
        const QByteArray path = "/api350/v1/" + route + "?externalId=cut-1";
        const QByteArray bytes =
            body.isEmpty() ? fx.requestBytes("GET", path)
                           : fx.requestBytes("POST", path, {{"Content-Type", "application/json"}},
                                             QJsonDocument(body).toJson(QJsonDocument::Compact));
        std::future<QList<Reply>> pending =
            std::async(std::launch::async, [&fx, bytes]() { return fx.raw(bytes, 1); });
        QTRY_COMPARE_WITH_TIMEOUT(openType(fx), type, WAIT_MS);
        fx.killDaemon();
        pending.wait();
        QVERIFY(pending.get().isEmpty());
        QVERIFY(fx.clearEmulatorFaults());
        QCOMPARE(openType(fx), type);

        // The start finds it open and cancels it.
        const DaemonFixture::LogMark mark = fx.logMark();
        QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
        QCOMPARE(openType(fx), 0);
        QVERIFY(fx.logSince(mark).contains(
            QStringLiteral("A document of type %1 was left open in the storage; cancelled")
                .arg(type)));
    } else {
        // A document of the kind open in the storage, begun by another run: the request's
        // start cancels it and answers "not started".
        const QJsonObject open{{"openType", type}, {"openStart", start}, {"openKind", 0}};
        QVERIFY(
            fx.emulatorCommand({{"cmd", "state"},
                                {"set", QJsonObject{{"archive", open}, {"currentDocument", type}}}})
                .value("ok")
                .toBool());
        QCOMPARE(openType(fx), type);
        const Reply refused = send(fx, kind, QStringLiteral("open-1"), body);
        QCOMPARE(refused.status, 401);
        QCOMPARE(refused.json().value("message").toString(), STARTING);
        QCOMPARE(openType(fx), 0);
        QCOMPARE(lastDocument(fx), before);
    }

    // The repeat of the cut request, or a new one, makes its document once.
    const QString id = newId ? QStringLiteral("new-1") : QStringLiteral("cut-1");
    const Reply made = send(fx, kind, id, body);
    QVERIFY(isDocument(fx, made, type, before + 1));
    QVERIFY(isDocument(fx, send(fx, kind, id, body), type, before + 1));
    QCOMPARE(lastDocument(fx), before + 1);
    if (another) {
        // The next request of the kind is made too: nothing of the cut one stands in its way.
        QVERIFY(isDocument(fx, send(fx, kind, QStringLiteral("new-2"), body), type, before + 2));
        QCOMPARE(lastDocument(fx), before + 2);
    }
    QCOMPARE(openType(fx), 0);
}

void TestDaemonRepeats::garbledClose_data()
{
    QTest::addColumn<int>("storage");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("type");
    // The close's reply as the daemon gets it: the fault on the close command.
    QTest::addColumn<QString>("fault");
    // The daemon's own lookup of the document garbled too: the storage cannot be read now.
    QTest::addColumn<bool>("lookupFails");

    const int open = int(Storage::ShiftOpen);
    const int closed = int(Storage::ShiftClosed);
    const QJsonObject reRegistration = registrationBody(quint32(fdf::AnotherReasons));
    struct Row
    {
        const char *name;
        int storage;
        QByteArray route;
        QJsonObject body;
        int type;
        QString fault;
    };
    const QList<Row> rows = {
        {"receipt", open, "receipt.json", receiptBody(), 3, QStringLiteral("bad-crc@0x16")},
        {"receipt 3 bytes short", open, "receipt.json", receiptBody(), 3,
         QStringLiteral("length-minus=3@0x16")},
        {"shift close", open, "cycleclose.json", QJsonObject(), 5, QStringLiteral("bad-crc@0x14")},
        {"shift open", closed, "cycleopen.json", QJsonObject(), 2, QStringLiteral("bad-crc@0x12")},
        {"settlement report", closed, "calcreport.json", QJsonObject(), 21,
         QStringLiteral("bad-crc@0x19")},
        {"re-registration", closed, "registrate.json", reRegistration, 11,
         QStringLiteral("bad-crc@0xA3")},
        {"storage close", closed, "fsclose.json", QJsonObject(), 6, QStringLiteral("bad-crc@0x05")},
    };
    for (const Row &row : rows) {
        for (const bool lookupFails : {false, true}) {
            QTest::newRow(qPrintable(QString::fromLatin1(row.name)
                                     + (lookupFails ? ", lookup garbled" : ", lookup answered")))
                << row.storage << row.route << row.body << row.type << row.fault << lookupFails;
        }
    }
}

void TestDaemonRepeats::garbledClose()
{
    QFETCH(int, storage);
    QFETCH(QByteArray, route);
    QFETCH(QJsonObject, body);
    QFETCH(int, type);
    QFETCH(QString, fault);
    QFETCH(bool, lookupFails);

    DaemonFixture fx;
    QVERIFY2(startOn(fx, Storage(storage)), qPrintable(fx.error()));
    const Kind kind{route, body, type};
    const quint32 number = lastDocument(fx) + 1;
    QVERIFY(fx.addEmulatorFault(fault));
    if (lookupFails)
        QVERIFY(fx.addEmulatorFault(QStringLiteral("bad-crc@%1").arg(LOOKUP)));

    // The storage signs the document; the daemon reads what it shows.
    const Reply first = send(fx, kind, QStringLiteral("g-1"), body);
    QVERIFY(fx.clearEmulatorFaults());
    QCOMPARE(lastDocument(fx), number);
    QVERIFY2(first.json().value("result").toInt(-1) != BAD_REPLY, first.body.constData());
    if (lookupFails) {
        // Not read: the lost link, to be repeated.
        QVERIFY2(first.json().value("result").toInt(-1) == NO_LINK, first.body.constData());
        QVERIFY(!first.json().contains("document"));
    } else {
        QVERIFY(isDocument(fx, first, type, number));
    }
    // The repeat answers the document, and signs nothing.
    QVERIFY(isDocument(fx, send(fx, kind, QStringLiteral("g-1"), body), type, number));
    QCOMPARE(lastDocument(fx), number);
    QCOMPARE(openType(fx), 0);
}

QTEST_GUILESS_MAIN(TestDaemonRepeats)
#include "tst_daemonrepeats.moc"
