// Every document the daemon makes under an external id is made once: the daemon executable
// against the register emulator, both as child processes. A registration, a re-registration,
// a shift's open and close and the storage's close are each sent twice under one id and once
// more after the daemon was started again; another body under the id is refused; a registration
// whose answer was lost to a kill is answered by its repeat; a copy by an id never made answers
// "not made".
#include "data/fdfconstants.h"
#include "data/incomingreg.h"
#include "tests/harness/daemonfixture.h"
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

} // namespace

class TestDaemonRepeats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachKindMadeOnce();
    void storageCloseMadeOnce();
    void lostRegistrationAnswer();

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

QTEST_GUILESS_MAIN(TestDaemonRepeats)
#include "tst_daemonrepeats.moc"
