#include <QtTest>

#include "fakekeysserver.h"
#include "print/documentblock.h"
#include "processing/keysupdater.h"
#include "tests/harness/logcapture.h"
#include "tests/markingfixture.h"
#include "tests/testsupport.h"
#include "utils/cp866.h"

#include <cstdio>
#include <memory>

using testsupport::hex;
using EMode = FakeSessionServer::EMode;
using KeysRun = QList<QPair<quint16, QByteArray>>;

Q_DECLARE_METATYPE(KeysRun)

namespace {

// What the emulated storage hands out for 0xD0.
const QByteArray KEYS_REQUEST = hex("4b4559530001");
const QString SUCCESS = QStringLiteral("Обновление ключей проверки КМ прошло успешно!");
const QString NOT_DONE = QStringLiteral("Обновление ключей проверки не выполнено.");
const QString NOT_DONE_OVERDUE = QStringLiteral(
    "Обновление ключей проверки не выполнено. Обратитесь в службу технической поддержки.");
const QString NO_NEED =
    QStringLiteral("Нет необходимости в проведении процедуры обновления ключей проверки КМ");
const QString NO_LINK = QStringLiteral("ОШИБКА СВЯЗИ С СЕРВЕРОМ ОКП");
// Font 2, centred, bold, on the default paper width.
const int BLOCK_FORMAT = 0x0C00403C;

// The reply data of 0xD1 with 0x523: the server's code, the text's length and the text.
QByteArray serviceError(quint16 code, const QString &text)
{
    const QByteArray raw = cp866::encode(text);
    return QByteArray(1, char(code & 0xFF)) + char(code >> 8) + char(raw.size() & 0xFF)
           + char(raw.size() >> 8) + raw;
}

// Writes a run's captured log and what the fake server saw to the test's error output, where a
// failing check's message (which QtTest cuts at 1024 characters, and stops printing after its
// warning limit) cannot hold them: the updater's, its socket's and the server's lines tell
// whether the connection failed, the request was refused, nothing arrived or the peer closed
// first.
void printRunLog(const char *what, const QStringList &lines, const FakeSessionServer &server)
{
    std::fprintf(stderr, "--- log of the %s (%d lines) ---\n", what, int(lines.size()));
    for (const QString &line : lines)
        std::fprintf(stderr, "%s\n", qPrintable(line));
    QStringList requests;
    for (const FakeSessionServer::Request &request : server.requests())
        requests << (request.valid ? QStringLiteral("valid") : QStringLiteral("invalid"));
    std::fprintf(stderr, "--- server: %d connections, %d ended, requests: %s ---\n",
                 server.connectionCount(), server.disconnectionCount(),
                 qPrintable(requests.join(QStringLiteral(", "))));
}

} // namespace

class TestKeysUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keysCurrent();
    void renewal();
    void addressForms_data();
    void addressForms();
    void failureLines_data();
    void failureLines();
    void olderStorage_data();
    void olderStorage();
    void olderStorageWithoutDatabase();
    void forgedAnswers_data();
    void forgedAnswers();
    void addressRefused();

private:
    CoreApiConst::ErrorCode run(DocumentBlock &block);
    // Keys status 1 and the server's address as the storage gives it.
    void dueWithAddress(const QString &address, quint8 status = 1);
    // The last renewal recorded for the storage, days ago; no row with a negative value.
    void recordRenewal(int daysAgo);
    QString recordedRenewal() const;

    MarkingFixture fx_;
    // A fresh server per test function, so that its counts are the function's own.
    std::unique_ptr<FakeKeysServer> server_;
};

void TestKeysUpdater::initTestCase()
{
    testsupport::usePrintDefaults();
}

void TestKeysUpdater::init()
{
    const QString error = fx_.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    server_ = std::make_unique<FakeKeysServer>();
    QVERIFY(server_->start());
    server_->setMode(EMode::Answer);
    server_->setAnswerBody(FakeKeysServer::KEYS_ANSWER);
}

void TestKeysUpdater::cleanup()
{
    server_.reset();
    fx_.stop();
}

CoreApiConst::ErrorCode TestKeysUpdater::run(DocumentBlock &block)
{
    KeysUpdater updater(fx_.fr(), fx_.data());
    return updater.exec(block);
}

void TestKeysUpdater::dueWithAddress(const QString &address, quint8 status)
{
    fx_.storage([address, status](EmuStorage &s) {
        s.keysStatus = status;
        s.keysAddress = cp866::encode(address);
    });
}

void TestKeysUpdater::recordRenewal(int daysAgo)
{
    const testsupport::RawDb db(WhatcherDb::filePath());
    const QString date = QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate);
    QCOMPARE(db.exec(QStringLiteral("update metadata set fsNumber = '%1', keysLastUpdatesDt = "
                                    "'%2'")
                         .arg(fx_.serial(), date)),
             QString());
}

QString TestKeysUpdater::recordedRenewal() const
{
    return testsupport::RawDb(WhatcherDb::filePath())
        .value(QStringLiteral("select fsNumber || ' ' || keysLastUpdatesDt from metadata"))
        .toString();
}

// Keys status 0: nothing to do, nothing to tell, no network.
void TestKeysUpdater::keysCurrent()
{
    dueWithAddress(QStringLiteral("127.0.0.1:%1").arg(server_->port()), 0);
    DocumentBlock block = DocumentBlock(QStringLiteral("old"), PrintFormat());
    QCOMPARE(run(block), CoreApiConst::Ok);
    QVERIFY(block.lines().isEmpty());
    QCOMPARE(fx_.codes(), QList<quint16>{0xD7});
    QCOMPARE(fx_.requests(0xD7), QList<QByteArray>{hex("00")});
    QCOMPARE(server_->connectionCount(), 0);
}

// Three answers taken with 0x530, 0x530 and 0: three exchanges on one connection, one
// disconnection, the success line and the renewal date of today.
void TestKeysUpdater::renewal()
{
    dueWithAddress(QStringLiteral("https://127.0.0.1:0%1").arg(server_->port()));
    fx_.storage([](EmuStorage &s) {
        s.keysRun = {qMakePair(quint16(0x530), QByteArray()),
                     qMakePair(quint16(0x530), QByteArray()), qMakePair(quint16(0), QByteArray())};
    });
    server_->setAnswerBodies({hex("a1"), hex("a2"), hex("a3")});
    DocumentBlock block;
    QCOMPARE(run(block), CoreApiConst::Ok);

    QCOMPARE(fx_.codes(), (QList<quint16>{0xD7, 0xD7, 0xD0, 0xD1, 0xD0, 0xD1, 0xD0, 0xD1}));
    QCOMPARE(fx_.requests(0xD1), (QList<QByteArray>{hex("a1"), hex("a2"), hex("a3")}));
    const QList<FakeSessionServer::Request> sent = server_->requests();
    QCOMPARE(sent.size(), 3);
    for (const FakeSessionServer::Request &request : sent) {
        QVERIFY(request.valid);
        QCOMPARE(request.raw.left(8), hex("dd80caa1 82a1 0001"));
        QCOMPARE(request.fsNumber, fx_.serial());
        QCOMPARE(request.body, KEYS_REQUEST);
    }
    QCOMPARE(server_->connectionCount(), 1);
    QTRY_COMPARE(server_->disconnectionCount(), 1);

    QCOMPARE(block.lines(), QStringList{SUCCESS});
    QCOMPARE(block.format().value(), BLOCK_FORMAT);
    QCOMPARE(block.type(), DocumentBlock::Text);
    QCOMPARE(recordedRenewal(),
             fx_.serial() + QLatin1Char(' ') + QDate::currentDate().toString(Qt::ISODate));
}

void TestKeysUpdater::addressForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("host and port") << QStringLiteral("127.0.0.1:%1");
    QTest::newRow("scheme") << QStringLiteral("tcp://127.0.0.1:%1");
    QTest::newRow("leading zero") << QStringLiteral("https://127.0.0.1:0%1");
    QTest::newRow("blanks around the port") << QStringLiteral("127.0.0.1: %1 ");
}

void TestKeysUpdater::addressForms()
{
    QFETCH(QString, form);
    dueWithAddress(form.arg(server_->port()));
    DocumentBlock block;
    QCOMPARE(run(block), CoreApiConst::Ok);
    QCOMPARE(server_->connectionCount(), 1);
    QCOMPARE(server_->requests().size(), 1);
}

void TestKeysUpdater::failureLines_data()
{
    QTest::addColumn<quint8>("status");
    QTest::addColumn<KeysRun>("runs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");
    const auto one = [](quint16 result, const QByteArray &data) {
        return KeysRun{qMakePair(result, data)};
    };
    QTest::newRow("check code 1") << quint8(1) << one(0x520, hex("01")) << 0x520
                                  << QStringList{NOT_DONE,
                                                 QStringLiteral("Неверный фискальныйпризнак")};
    QTest::newRow("check code 5") << quint8(2) << one(0x520, hex("05")) << 0x520
                                  << QStringList{NOT_DONE_OVERDUE,
                                                 QStringLiteral("Неверный CRC блока данных")};
    QTest::newRow("check code 7") << quint8(1) << one(0x520, hex("07")) << 0x520
                                  << QStringList{NOT_DONE, QStringLiteral("Неверная длина ответа")};
    QTest::newRow("check code 6 says nothing")
        << quint8(1) << one(0x520, hex("06")) << 0x520 << QStringList{NOT_DONE};
    QTest::newRow("service error 17")
        << quint8(1) << one(0x523, serviceError(17, QStringLiteral("Ключи не выданы"))) << 0x523
        << QStringList{NOT_DONE, QStringLiteral("Ошибка сервиса обновления ключей проверки КМ"),
                       QStringLiteral("Код ответа сервиса\t17"), QStringLiteral("Ключи не выданы")};
    QTest::newRow("unknown answer")
        << quint8(1) << one(0x524, QByteArray()) << 0x524
        << QStringList{NOT_DONE,
                       QStringLiteral("Неизвестный ответ сервиса обновления ключей проверки")};
    QTest::newRow("other storage code, status 3 has no line")
        << quint8(3) << one(0x502, QByteArray()) << 0x502
        << QStringList{QStringLiteral("Другое состояние ФН (02h)")};
}

// A refused answer is told by the status line and the storage's or the server's reason.
void TestKeysUpdater::failureLines()
{
    QFETCH(quint8, status);
    QFETCH(KeysRun, runs);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    dueWithAddress(QStringLiteral("127.0.0.1:%1").arg(server_->port()), status);
    fx_.storage([runs](EmuStorage &s) { s.keysRun = runs; });
    DocumentBlock block;
    QCOMPARE(int(run(block)), code);
    QCOMPARE(block.lines(), lines);
    QCOMPARE(block.format().value(), BLOCK_FORMAT);
    QCOMPARE(recordedRenewal(), QString());
}

void TestKeysUpdater::olderStorage_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<int>("cycle");
    QTest::addColumn<bool>("exchanged");
    QTest::newRow("renewed 10 days ago, shift 5") << 10 << 5 << false;
    QTest::newRow("renewed 10 days ago, no shift yet") << 10 << 0 << true;
    QTest::newRow("renewed 20 days ago") << 20 << 5 << true;
    QTest::newRow("never renewed") << -1 << 5 << true;
}

// A storage without the keys-status command: the renewal date decides, and the keys server of
// the OFD settings is used.
void TestKeysUpdater::olderStorage()
{
    QFETCH(int, daysAgo);
    QFETCH(int, cycle);
    QFETCH(bool, exchanged);
    fx_.storage([](EmuStorage &s) { s.keysStatusUnknown = true; });
    fx_.setCycle(quint16(cycle), true);
    fx_.setOfd({{QStringLiteral("keysAddr"), QStringLiteral(" 127.0.0.1 ")},
                {QStringLiteral("keysPort"), server_->port()}});
    if (daysAgo >= 0)
        recordRenewal(daysAgo);
    fx_.emu().clearJournal();
    DocumentBlock block;
    QCOMPARE(run(block), CoreApiConst::Ok);
    QCOMPARE(server_->connectionCount(), exchanged ? 1 : 0);
    QCOMPARE(block.lines(), exchanged ? QStringList{SUCCESS} : QStringList());
    QVERIFY(!fx_.requests(0xD7).contains(hex("01")));
}

// The renewal date cannot be read: 67 and nothing to print, no exchange.
void TestKeysUpdater::olderStorageWithoutDatabase()
{
    fx_.storage([](EmuStorage &s) { s.keysStatusUnknown = true; });
    fx_.setOfd({{QStringLiteral("keysAddr"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("keysPort"), server_->port()}});
    QVERIFY(QFile::remove(WhatcherDb::filePath()));
    DocumentBlock block;
    QCOMPARE(run(block), CoreApiConst::ErrKeysUpdateStatus);
    QVERIFY(block.lines().isEmpty());
    QCOMPARE(server_->connectionCount(), 0);
}

// An answer the container refuses reaches no storage: 44 with the status line and the link
// line, the reason in the log; the next renewal sends the request again and writes the sound
// answer.
void TestKeysUpdater::forgedAnswers_data()
{
    using EForgery = FakeSessionServer::EForgery;
    QTest::addColumn<int>("forgery");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fewer than 30 bytes") << -1 << "fewer than 30 bytes: 3";
    QTest::newRow("another signature")
        << int(EForgery::Signature) << "another signature or S-version: 00 01 02 03";
    QTest::newRow("crc does not check") << int(EForgery::Crc) << "crc computed";
    QTest::newRow("length disagrees") << int(EForgery::Length) << "body length";
    QTest::newRow("another storage")
        << int(EForgery::OtherStorage)
        << "fiscal storage number " + FakeSessionServer::OTHER_STORAGE + ", own";
    QTest::newRow("body cut short") << int(EForgery::CutShort) << "body length";
}

void TestKeysUpdater::forgedAnswers()
{
    QFETCH(int, forgery);
    QFETCH(QString, reason);
    dueWithAddress(QStringLiteral("127.0.0.1:%1").arg(server_->port()));
    fx_.storage([](EmuStorage &s) { s.keysRun = {qMakePair(quint16(0), QByteArray())}; });
    server_->setAnswerBody(hex("a1 a2 a3"));
    if (forgery < 0) {
        server_->setMode(EMode::Raw);
        server_->setRawAnswer(hex("01 02 03"));
    } else {
        server_->forgeAnswers(FakeSessionServer::EForgery(forgery));
    }
    LogCapture log;
    DocumentBlock block;
    const CoreApiConst::ErrorCode code = run(block);
    const QString refusal = QStringLiteral("ANSWER REFUSED: ") + reason;
    if (code != CoreApiConst::ErrKeysServer || !log.contains(refusal))
        printRunLog("forged answer's run", log.all(), *server_);
    QCOMPARE(code, CoreApiConst::ErrKeysServer);
    QCOMPARE(block.lines(), (QStringList{NOT_DONE, NO_LINK}));
    QVERIFY(!fx_.codes().contains(0xD1));
    QVERIFY2(log.contains(refusal),
             qPrintable(log.matching(QRegularExpression("REFUSED")).join('\n')));
    QCOMPARE(recordedRenewal(), QString());

    // A sound answer to the same request is written.
    server_->setMode(EMode::Answer);
    log.clear();
    const CoreApiConst::ErrorCode second = run(block);
    if (second != CoreApiConst::Ok)
        printRunLog("sound answer's run", log.all(), *server_);
    QCOMPARE(second, CoreApiConst::Ok);
    QCOMPARE(fx_.requests(0xD1), QList<QByteArray>{hex("a1 a2 a3")});
    const QList<FakeSessionServer::Request> sent = server_->requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.first().raw.toHex(), sent.last().raw.toHex());
    QCOMPARE(block.lines(), QStringList{SUCCESS});
}

// No server: 44 with the status line and the link line; nothing reaches the storage.
void TestKeysUpdater::addressRefused()
{
    dueWithAddress(QStringLiteral("https://127.0.0.1:0%1").arg(server_->port()));
    server_->setMode(EMode::Refused);
    DocumentBlock block;
    QCOMPARE(run(block), CoreApiConst::ErrKeysServer);
    QCOMPARE(block.lines(), (QStringList{NOT_DONE, NO_LINK}));
    QVERIFY(!fx_.codes().contains(0xD1));
    QCOMPARE(recordedRenewal(), QString());
}

QTEST_GUILESS_MAIN(TestKeysUpdater)
#include "tst_keysupdater.moc"
