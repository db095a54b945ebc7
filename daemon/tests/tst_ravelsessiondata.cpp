/*
 * Checks the session record filled from JSON answers and the index of hardware models built from
 * it. parseData takes two kinds of object: one with idSession, which sets the session, and one
 * with hardware, whose list is filtered by the dealer held at that moment, so the tests parse the
 * session answer first. Results are read back through toMap, models and hardwareRequest. Slots
 * ending in _data supply rows to the slot of the same name. A message handler gathers log lines in
 * a shared list that is emptied before each run and searched for the session id at the end.
 */
#include <QtTest>

#include "data/ravelsessiondata.h"

using ravel::HardwareModelIndex;
using ravel::SessionData;

namespace {

const QByteArray SESSION_ID = "c0ffee-5e55-10n";

// The user id is spliced in as raw text, so a row can send a number wider than the field, such as
// 65541. The dealer goes through QByteArray::number and keeps all its digits. The key extra is one
// the record has no accessor for.
QByteArray sessionAnswer(qint64 dealer, const QByteArray &user = "5",
                         const QByteArray &session = SESSION_ID)
{
    return "{\"idSession\":\"" + session + "\",\"idUser\":" + user
           + ",\"idDealer\":" + QByteArray::number(dealer)
           + ",\"nameDealer\":\"Дилер\",\"nameUser\":\"Иван\",\"blockedUser\":false,"
             "\"blockedDealer\":false,\"extra\":[1,2]}";
}

// Three kinds of entries: dealer 7's register, another maker's register, dealer 7's other
// hardware, and one that arrives with no session (manufacturer -1).
const QByteArray HARDWARE = R"({"hardware":[
    {"idManufacturer":7,"idHardwareType":1,"officialModel":"101","officialName":"Касса Один","color":"red"},
    {"idManufacturer":9,"idHardwareType":1,"officialModel":"202","officialName":"Касса Два"},
    {"idManufacturer":7,"idHardwareType":2,"officialModel":"303","officialName":"Сканер"},
    {"idManufacturer":-1,"idHardwareType":1,"officialModel":"404","officialName":"Ничья"},
    {"idManufacturer":7,"idHardwareType":1,"officialModel":"65638","officialName":"Касса Большая"},
    {"idManufacturer":7,"idHardwareType":1,"officialModel":"12ab","officialName":"Касса Без Номера"}
]})";

// Reads the names in stored order, so comparing the result with a list checks the order of the
// kept entries as well as their choice.
QStringList names(const SessionData &data)
{
    QStringList list;
    for (const QVariant &entry : data.toMap().value("hardware").toList())
        list << entry.toMap().value("officialName").toString();
    return list;
}

// Has to live outside the test class, because a Qt message handler is a plain function with no
// object to write to.
QStringList captured;

void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}

} // namespace

class TestRavelSessionData : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init and cleanup around each test function and, for functions with data, around
    // each row, so no messages carry over from one row to the next.
    void init();
    void cleanup();

    void emptyRecord();
    void sessionAnswers_data();
    void sessionAnswers();
    void invalidSessionEmptiesRecord();
    void notJsonLeavesRecord_data();
    void notJsonLeavesRecord();
    void hardwareFilter_data();
    void hardwareFilter();
    void hardwareNotAList();
    void bothKeysIsSessionAnswer();
    void modelIndex();
    void repeatedModels();
    void requestBody();
    void clearing();
    void equality();
    void sessionIdNeverLogged();
};

void TestRavelSessionData::init()
{
    captured.clear();
    qInstallMessageHandler(capture);
}

// A null handler brings back Qt's default one, so messages printed between tests are not
// collected.
void TestRavelSessionData::cleanup()
{
    qInstallMessageHandler(nullptr);
}

// An untouched record reads as blocked and has ids of -1, so it cannot pass for a valid session.
// No request can be built from it either.
void TestRavelSessionData::emptyRecord()
{
    const SessionData data;
    QCOMPARE(data.idSession(), QString());
    QCOMPARE(data.idUser(), qint16(-1));
    QCOMPARE(data.idDealer(), qint64(-1));
    QVERIFY(data.blockedUser());
    QVERIFY(data.blockedDealer());
    QVERIFY(!data.isValid());
    QCOMPARE(data.hardwareRequest(), QByteArray());
    const QVariantMap map = data.toMap();
    // Both keys are written even when there is nothing under them. QMap sorts its keys, which is
    // why hardware comes first.
    QCOMPARE(map.keys(), (QStringList{"hardware", "session"}));
    QVERIFY(map.value("hardware").toList().isEmpty());
    QVERIFY(map.value("session").toMap().isEmpty());
}

// The user column counts only in accepted rows; the refused ones carry a 0 that is not compared.
void TestRavelSessionData::sessionAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("user");

    QTest::newRow("valid") << sessionAnswer(7) << true << 5;
    // The user id is kept in 16 bits: 65541 - 65536 = 5, which is positive and so accepted.
    QTest::newRow("user wraps to 5") << sessionAnswer(7, "65541") << true << 5;
    // 32768 does not fit a signed 16-bit number and becomes -32768, which is refused like any id
    // that is not above zero.
    QTest::newRow("user wraps negative") << sessionAnswer(7, "32768") << false << 0;
    QTest::newRow("user 0") << sessionAnswer(7, "0") << false << 0;
    QTest::newRow("dealer 0") << sessionAnswer(0) << false << 0;
    QTest::newRow("dealer negative") << sessionAnswer(-3) << false << 0;
    QTest::newRow("empty session id") << sessionAnswer(7, "5", "") << false << 0;
    // A missing flag counts as blocked, so an answer that leaves out both flags is refused
    // although its ids are good.
    QTest::newRow("no blocked flags")
        << QByteArray(R"({"idSession":"x","idUser":5,"idDealer":7})") << false << 0;
    QTest::newRow("user blocked") << QByteArray(
        R"({"idSession":"x","idUser":5,"idDealer":7,"blockedUser":true,"blockedDealer":false})")
                                  << false << 0;
    QTest::newRow("dealer blocked") << QByteArray(
        R"({"idSession":"x","idUser":5,"idDealer":7,"blockedUser":false,"blockedDealer":true})")
                                    << false << 0;
}

void TestRavelSessionData::sessionAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, accepted);
    QFETCH(int, user);

    SessionData data;
    QCOMPARE(data.parseData(answer), accepted);
    QCOMPARE(data.isValid(), accepted);
    // A refused answer must leave no part of itself behind, so the stored session map is checked
    // too and not just the verdict.
    if (!accepted) {
        QVERIFY(data.toMap().value("session").toMap().isEmpty());
        return;
    }
    QCOMPARE(int(data.idUser()), user);
    QCOMPARE(data.idDealer(), qint64(7));
    QCOMPARE(data.idSession(), QString::fromLatin1(SESSION_ID));
    QCOMPARE(data.nameDealer(), QStringLiteral("Дилер"));
    QCOMPARE(data.nameUser(), QStringLiteral("Иван"));
    // Further keys stay in the stored answer.
    QCOMPARE(data.toMap().value("session").toMap().value("extra").toList().size(), 2);
}

// An answer that has idSession but fails the checks drops the old session and the hardware with
// it. Answers of no known kind behave otherwise, see notJsonLeavesRecord.
void TestRavelSessionData::invalidSessionEmptiesRecord()
{
    SessionData data;
    QVERIFY(data.parseData(sessionAnswer(7)));
    QVERIFY(data.parseData(HARDWARE));
    // Makes sure there is something to lose; without it the checks below would also pass on a
    // hardware list that had been empty from the start.
    QVERIFY(!data.modelNames().isEmpty());

    QVERIFY(!data.parseData(sessionAnswer(0)));
    QCOMPARE(data, SessionData());
    QVERIFY(data.modelNames().isEmpty());
}

// Three inputs that are neither kind of answer: text cut off in the middle, an array at the top
// level even though idSession is inside it, and an object with neither key.
void TestRavelSessionData::notJsonLeavesRecord_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("not JSON") << QByteArray("{\"idSession\": ");
    QTest::newRow("array") << QByteArray("[{\"idSession\":\"x\"}]");
    QTest::newRow("other object") << QByteArray("{\"status\":\"ok\"}");
}

void TestRavelSessionData::notJsonLeavesRecord()
{
    QFETCH(QByteArray, answer);
    SessionData data;
    QVERIFY(data.parseData(sessionAnswer(7)));
    QVERIFY(data.parseData(HARDWARE));
    const SessionData before = data;
    QVERIFY(!data.parseData(answer));
    QCOMPARE(data, before);
}

// Entries of hardware type 2 are dropped in all rows, so the scanner is never expected. Among
// those of type 1 the manufacturer has to equal the dealer id, except for dealer 2, who gets them
// all.
void TestRavelSessionData::hardwareFilter_data()
{
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QStringList>("kept");

    // Without a session the dealer id is -1, and the one entry whose manufacturer is -1 matches
    // it.
    QTest::newRow("no session keeps manufacturer -1") << QByteArray() << QStringList{"Ничья"};
    QTest::newRow("dealer 7") << sessionAnswer(7)
                              << QStringList{"Касса Один", "Касса Большая", "Касса Без Номера"};
    QTest::newRow("dealer 2 keeps every maker's registers")
        << sessionAnswer(2)
        << QStringList{"Касса Один", "Касса Два", "Ничья", "Касса Большая", "Касса Без Номера"};
    QTest::newRow("dealer without models") << sessionAnswer(8) << QStringList();
}

void TestRavelSessionData::hardwareFilter()
{
    QFETCH(QByteArray, session);
    QFETCH(QStringList, kept);

    SessionData data;
    if (!session.isEmpty())
        QVERIFY(data.parseData(session));
    QVERIFY(data.parseData(HARDWARE));
    QCOMPARE(names(data), kept);
    // modelNames counts distinct model numbers. The sizes agree because the kept entries have
    // different numbers after parsing: 101, 102 and 0 for dealer 7.
    QCOMPARE(data.modelNames().size(), kept.size());
}

// A hardware key with a value that is no list is still accepted as a hardware answer: it replaces
// the earlier list with an empty one and leaves the session alone.
void TestRavelSessionData::hardwareNotAList()
{
    SessionData data;
    QVERIFY(data.parseData(sessionAnswer(7)));
    QVERIFY(data.parseData(HARDWARE));
    QVERIFY(data.parseData(R"({"hardware":"none"})"));
    QVERIFY(names(data).isEmpty());
    QVERIFY(data.modelNames().isEmpty());
    QVERIFY(data.isValid());
}

// With both keys present idSession decides and the hardware is not read. Dealer 2 is used because
// the filter would have kept this entry for it, so an empty list cannot be the work of the filter.
void TestRavelSessionData::bothKeysIsSessionAnswer()
{
    SessionData data;
    QVERIFY(data.parseData(R"({"idSession":"x","idUser":5,"idDealer":2,"blockedUser":false,)"
                           R"("blockedDealer":false,"hardware":[{"idManufacturer":1,)"
                           R"("idHardwareType":1,"officialModel":"1","officialName":"A"}]})"));
    QVERIFY(names(data).isEmpty());
}

void TestRavelSessionData::modelIndex()
{
    SessionData data;
    QVERIFY(data.parseData(sessionAnswer(7)));
    QVERIFY(data.parseData(HARDWARE));
    const HardwareModelIndex index = data.models();

    QVERIFY(index.containsModel(101));
    QCOMPARE(index.officialName(101), QStringLiteral("Касса Один"));
    // Names are looked up without regard to case, in Cyrillic too.
    QCOMPARE(index.officialModel("КАССА ОДИН"), quint16(101));
    QVERIFY(index.containsName("касса один"));
    // 65638 keeps its low 16 bits; letters after the digits give 0.
    QCOMPARE(index.officialModel("Касса Большая"), quint16(102));
    QCOMPARE(index.officialName(102), QStringLiteral("Касса Большая"));
    QCOMPARE(index.officialModel("Касса Без Номера"), quint16(0));
    QVERIFY(index.containsModel(0));
    // An unknown name gives 0 as well, the same as a model whose text is no number. Only
    // containsName tells the two apart.
    QCOMPARE(index.officialModel("Касса Два"), quint16(0));
    QVERIFY(!index.containsName("Касса Два"));
    QCOMPARE(index.officialName(202), QString());
    QVERIFY(!index.containsModel(202));
    // The entries are kept as received, unknown keys too.
    QCOMPARE(data.toMap().value("hardware").toList().first().toMap().value("color").toString(),
             QStringLiteral("red"));
}

// The same number arrives once as text and once as an integer. By number the later entry wins,
// while both names still lead to 17.
void TestRavelSessionData::repeatedModels()
{
    const QVariantList entries = {
        QVariantMap{{"officialModel", "17"}, {"officialName", "Первая"}},
        QVariantMap{{"officialModel", 17}, {"officialName", "Вторая"}},
    };
    const HardwareModelIndex index(entries);
    QCOMPARE(index.officialName(17), QStringLiteral("Вторая"));
    QCOMPARE(index.officialModel("первая"), quint16(17));
    QCOMPARE(index.officialModel("вторая"), quint16(17));
    QCOMPARE(index.modelNames().size(), 1);
    QCOMPARE(index.officialModel("третья"), quint16(0));
}

// The body is compared as exact text: compact JSON with sorted keys. Without a valid session it is
// empty.
void TestRavelSessionData::requestBody()
{
    SessionData data;
    QCOMPARE(data.hardwareRequest(), QByteArray());
    QVERIFY(data.parseData(sessionAnswer(7)));
    QCOMPARE(
        data.hardwareRequest(),
        QByteArray("{\"session\":{\"idDealer\":7,\"idSession\":\"c0ffee-5e55-10n\",\"idUser\":5},"
                   "\"web\":{\"afterChId\":{\"hardware\":\"0\",\"hardwareType\":\"0\"}}}"));

    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so the dealer
    // id must not pass through floating point on its way in or out. The user id goes out as the
    // wrapped 5.
    QVERIFY(data.parseData(sessionAnswer(9007199254740993LL, "65541")));
    QCOMPARE(
        data.hardwareRequest(),
        QByteArray(
            "{\"session\":{\"idDealer\":9007199254740993,\"idSession\":\"c0ffee-5e55-10n\","
            "\"idUser\":5},\"web\":{\"afterChId\":{\"hardware\":\"0\",\"hardwareType\":\"0\"}}}"));
}

void TestRavelSessionData::clearing()
{
    SessionData data;
    QVERIFY(data.parseData(sessionAnswer(7)));
    QVERIFY(data.parseData(HARDWARE));

    SessionData hardwareOnly = data;
    hardwareOnly.clearSession();
    QVERIFY(!hardwareOnly.isValid());
    // The filter runs when the hardware answer is read, so dropping the session later does not
    // filter the three entries again.
    QCOMPARE(names(hardwareOnly).size(), 3);

    SessionData sessionOnly = data;
    sessionOnly.clearHardware();
    QVERIFY(sessionOnly.isValid());
    QVERIFY(sessionOnly.models() == HardwareModelIndex());

    data.clear();
    QCOMPARE(data, SessionData());
}

void TestRavelSessionData::equality()
{
    SessionData a;
    SessionData b;
    QVERIFY(a.parseData(sessionAnswer(7)));
    QVERIFY(a != b);
    QVERIFY(b.parseData(sessionAnswer(7)));
    QCOMPARE(a, b);
    QVERIFY(b.parseData(HARDWARE));
    QVERIFY(a != b);

    // The index compares its by-number table only.
    const HardwareModelIndex x(
        QVariantList{QVariantMap{{"officialModel", "1"}, {"officialName", "A"}}});
    // The second entry replaces B with A under number 1, so the by-number tables match although
    // this index has also seen the name B.
    const HardwareModelIndex y(
        QVariantList{QVariantMap{{"officialModel", "1"}, {"officialName", "B"}},
                     QVariantMap{{"officialModel", "1"}, {"officialName", "A"}}});
    QVERIFY(x == y);
}

// Walks through a session answer, a hardware answer, a broken answer and a request, then searches
// every message logged on the way.
void TestRavelSessionData::sessionIdNeverLogged()
{
    SessionData data;
    QVERIFY(data.parseData(sessionAnswer(7)));
    QVERIFY(data.parseData(HARDWARE));
    // The broken text holds the id itself, so a message that quoted the input would be caught.
    QVERIFY(!data.parseData("{\"idSession\":\"" + SESSION_ID + "\", oops"));
    // The last check reads the final captured message and expects the parse error there, so
    // building the request must not log anything after it.
    QVERIFY(!data.hardwareRequest().isEmpty());
    // Without this the loop below would pass on an empty list, for instance if the handler were
    // not installed.
    QVERIFY(!captured.isEmpty());
    for (const QString &line : qAsConst(captured))
        QVERIFY2(!line.contains(QString::fromLatin1(SESSION_ID)), qPrintable(line));
    // The parse error is reported with its code and offset.
    QVERIFY(captured.last().contains("offset"));
}

// Runs without an application object. The moc include that follows is needed because a class with
// Q_OBJECT is declared in a source file.
QTEST_APPLESS_MAIN(TestRavelSessionData)
#include "tst_ravelsessiondata.moc"
