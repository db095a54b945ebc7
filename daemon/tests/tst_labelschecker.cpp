#include <QtTest>

#include "data/coreapiresult.h"
#include "data/labelcheckdata.h"
#include "data/labelcheckresult.h"
#include "fakelabelserver.h"
#include "processing/labelschecker.h"
#include "tests/markingfixture.h"
#include "tests/testsupport.h"

#include <memory>

using testsupport::hex;
using EMode = FakeSessionServer::EMode;

Q_DECLARE_METATYPE(FakeSessionServer::EMode)

namespace {

const QString GS = QString(QChar(0x1D));
// A GS1 code with its check part, ready for the storage's check.
const QString CODE = QStringLiteral("010460000000000821ABC123") + GS + QStringLiteral("93Ab1z");
// What the emulated storage hands out for 0xB5.
const QByteArray B5_REQUEST = hex("5a5a0001");
const QString MSG_NOT_CHECKED = QStringLiteral("Марка не проверена в ФН");
const QString MSG_FS_FAILED = QStringLiteral("Ошибка проверки марки в фн");
const QString MSG_INCORRECT = QStringLiteral("Сервер ОИСМ: Некорректная марка");
const QString MSG_STATUS = QStringLiteral("Сервер ОИСМ: Некорректный статус товара");
// Record 2003 at the head of the records of 0xB5, after its 5-byte date-time.
const char STATUS_RECORD[] = "d3 07 01 00";

LabelCheckData request(quint32 flags, int status = 1)
{
    return LabelCheckData(QVariantMap{{QStringLiteral("rawLabel"), CODE},
                                      {QStringLiteral("excpectedStatus"), status},
                                      {QStringLiteral("unit"), 0},
                                      {QStringLiteral("quantity"), QStringLiteral("1")},
                                      {QStringLiteral("checkFlags"), flags}});
}

// The data bytes of every 0xB2 sent, in order.
QList<QByteArray> keeps(const MarkingFixture &fx)
{
    return fx.requests(0xB2);
}

} // namespace

class TestLabelsChecker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offlineRegistration();
    void storageVerdicts_data();
    void storageVerdicts();
    void failedCheckRecords2112_data();
    void failedCheckRecords2112();
    void serverVerdicts_data();
    void serverVerdicts();
    void statusRetries();
    void unreachableServer_data();
    void unreachableServer();
    void storageSaysSkip();
    void shortAnswerGoesToStorage();
    void partialAnswer();

private:
    // Runs one check as the label-check request does.
    CoreApiConst::ErrorCode check(const LabelCheckData &data, LabelCheckResult &result,
                                  QString &message);
    void pointAtServer(int testTimeout = 3000);
    // A storage that accepts the code (0xB1 answers 02 00) and takes the server's word.
    void acceptingStorage();
    // The marking commands the register received, in order (the status reads of the data
    // wrapper left out).
    QList<quint16> markingCodes() const;

    MarkingFixture fx_;
    // A fresh server per test function, so that its counts are the function's own.
    std::unique_ptr<FakeLabelServer> server_;
};

void TestLabelsChecker::initTestCase()
{
    testsupport::useCLocale();
}

void TestLabelsChecker::init()
{
    const QString error = fx_.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    acceptingStorage();
    server_ = std::make_unique<FakeLabelServer>();
    QVERIFY(server_->start());
    server_->setMode(EMode::Answer);
    server_->setVerdict(FakeLabelServer::WORD_ACCEPTED);
    pointAtServer();
}

void TestLabelsChecker::cleanup()
{
    server_.reset();
    fx_.stop();
}

void TestLabelsChecker::pointAtServer(int testTimeout)
{
    fx_.setOfd({{QStringLiteral("labelsAddr"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("labelsPort"), server_->port()},
                {QStringLiteral("testTout"), testTimeout}});
}

void TestLabelsChecker::acceptingStorage()
{
    fx_.storage([](EmuStorage &s) {
        s.b6Echo = true;
        s.defaultVerdict = hex("02 00");
    });
}

QList<quint16> TestLabelsChecker::markingCodes() const
{
    QList<quint16> out;
    for (const quint16 code : fx_.codes()) {
        if (code >= 0xB0 && code <= 0xB7)
            out << code;
    }
    return out;
}

CoreApiConst::ErrorCode TestLabelsChecker::check(const LabelCheckData &data,
                                                 LabelCheckResult &result, QString &message)
{
    LabelsChecker checker(fx_.fr(), fx_.data());
    return checker.execute(data, result, message);
}

// Offline work: the storage checks and keeps the code; no connection and no flags.
void TestLabelsChecker::offlineRegistration()
{
    fx_.stop();
    const QString error = fx_.start(MarkingFixture::MODE_OFFLINE);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    acceptingStorage();
    pointAtServer();
    LabelCheckResult result;
    QString message;
    QCOMPARE(check(request(0), result, message), CoreApiConst::Ok);
    QCOMPARE(markingCodes(), (QList<quint16>{0xB1, 0xB2}));
    QCOMPARE(keeps(fx_), QList<QByteArray>{hex("01")});
    QCOMPARE(server_->connectionCount(), 0);
    QCOMPARE(int(result.clFlags().toInt()), 0);
    QCOMPARE(result.rawLabel(), LabelCheckResult(request(0)).rawLabel());
}

void TestLabelsChecker::storageVerdicts_data()
{
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("toServer");
    QTest::newRow("not checked") << hex("00 00") << 0u << 56 << MSG_NOT_CHECKED << false;
    QTest::newRow("not checked, reason 2") << hex("00 02") << 0u << 56 << MSG_NOT_CHECKED << false;
    QTest::newRow("not checked, flag 0 lets it pass")
        << hex("00 00") << 0x01u << 0 << QString() << true;
    QTest::newRow("reason 1 accepted") << hex("00 01") << 0u << 0 << QString() << true;
    QTest::newRow("failed, no keys")
        << hex("01 02") << 0u << 56
        << MSG_FS_FAILED + QStringLiteral(" (В ФН нет валидных рабочих для проверки)") << false;
    QTest::newRow("failed, no 91 and 92")
        << hex("01 03") << 0u << 56
        << MSG_FS_FAILED + QStringLiteral(" (Марка не содержит полей 91 и 92)") << false;
    QTest::newRow("failed, other reason") << hex("01 07") << 0u << 56 << MSG_FS_FAILED << false;
    QTest::newRow("failed, flag 1 lets it pass") << hex("01 02") << 0x02u << 0 << QString() << true;
    QTest::newRow("result 2") << hex("02 00") << 0u << 0 << QString() << true;
}

// The storage's verdict decides whether the server is asked; a refusal discards the code.
void TestLabelsChecker::storageVerdicts()
{
    QFETCH(QByteArray, verdict);
    QFETCH(quint32, flags);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, toServer);
    fx_.storage([verdict](EmuStorage &s) { s.defaultVerdict = verdict; });
    LabelCheckResult result;
    QString got = QStringLiteral("stale");
    const CoreApiConst::ErrorCode answer = check(request(flags), result, got);
    QCOMPARE(int(answer), code);
    if (code != 0)
        QCOMPARE(got, message);
    QCOMPARE(server_->connectionCount(), toServer ? 1 : 0);
    QCOMPARE(keeps(fx_), QList<QByteArray>{code == 0 ? hex("01") : hex("00")});
    QCOMPARE(markingCodes().last(), quint16(0xB2));
}

void TestLabelsChecker::failedCheckRecords2112_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("cycle");
    QTest::newRow("open shift 5") << true << 0u << 5;
    QTest::newRow("closed shift 5") << false << 0u << 6;
    QTest::newRow("open shift 5, failure accepted") << true << 0x02u << 5;
}

// A failed storage check marks the shift (or the next one when none is open) with value 2.
void TestLabelsChecker::failedCheckRecords2112()
{
    QFETCH(bool, open);
    QFETCH(quint32, flags);
    QFETCH(int, cycle);
    fx_.setCycle(5, open);
    fx_.storage([](EmuStorage &s) { s.defaultVerdict = hex("01 02"); });
    LabelCheckResult result;
    QString message;
    check(request(flags), result, message);
    QCOMPARE(MarkingFixture::flags2112(cycle), 2);
    QCOMPARE(MarkingFixture::flags2112(open ? 6 : 5), -1);
}

void TestLabelsChecker::serverVerdicts_data()
{
    QTest::addColumn<quint8>("word");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("accepted") << FakeLabelServer::WORD_ACCEPTED << 0u << 0 << QString();
    QTest::newRow("incorrect code")
        << FakeLabelServer::WORD_INCORRECT_CODE << 0u << 57 << MSG_INCORRECT;
    QTest::newRow("incorrect code, flag 3")
        << FakeLabelServer::WORD_INCORRECT_CODE << 0x08u << 0 << QString();
    QTest::newRow("status mismatch, flag 4")
        << FakeLabelServer::WORD_STATUS_MISMATCH << 0x10u << 0 << QString();
    QTest::newRow("code not checked") << quint8(0x00) << 0u << 0 << QString();
}

// The request goes to the server in a label-test container; the word of its answer decides.
void TestLabelsChecker::serverVerdicts()
{
    QFETCH(quint8, word);
    QFETCH(quint32, flags);
    QFETCH(int, code);
    QFETCH(QString, message);
    server_->setVerdict(word, hex("0a 08 01 00 01"));
    // The keep command answers no byte, so the server's word stays the result's.
    fx_.storage([](EmuStorage &s) { s.failures.insert(0xB2, {0, 0, QByteArray()}); });
    LabelCheckResult result;
    QString got;
    QCOMPARE(int(check(request(flags), result, got)), code);
    QCOMPARE(got, message);

    const QList<FakeSessionServer::Request> sent = server_->requests();
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().valid);
    QCOMPARE(sent.first().raw.left(8), hex("dd80caa1 82a2 0001"));
    QCOMPARE(sent.first().flags, quint16(0x0016));
    QCOMPARE(sent.first().fsNumber, fx_.serial());
    QCOMPARE(sent.first().body, B5_REQUEST);
    QCOMPARE(fx_.requests(0xB6),
             QList<QByteArray>{QByteArray(1, char(word)) + hex("0a 08 01 00 01")});
    QCOMPARE(markingCodes(), (QList<quint16>{0xB1, 0xB5, 0xB6, 0xB2}));
    QCOMPARE(keeps(fx_), QList<QByteArray>{code == 0 ? hex("01") : hex("00")});
    if (code == 0)
        QCOMPARE(int(result.clFlags().toInt()), int(word));
}

// Status 1 mismatched: checked again with 2, then 255, on one connection, without keeping or
// discarding in between; then 57.
void TestLabelsChecker::statusRetries()
{
    server_->setVerdict(FakeLabelServer::WORD_STATUS_MISMATCH);
    LabelCheckResult result;
    QString message;
    QCOMPARE(check(request(0, 1), result, message), CoreApiConst::ErrOismLabelCheck);
    QCOMPARE(message, MSG_STATUS);
    QCOMPARE(markingCodes(),
             (QList<quint16>{0xB1, 0xB5, 0xB6, 0xB1, 0xB5, 0xB6, 0xB1, 0xB5, 0xB6, 0xB2}));
    QCOMPARE(keeps(fx_), QList<QByteArray>{hex("00")});
    QList<QByteArray> statuses;
    for (const QByteArray &b5 : fx_.requests(0xB5))
        statuses << b5.mid(5, 5);
    QCOMPARE(statuses,
             (QList<QByteArray>{hex(STATUS_RECORD) + hex("01"), hex(STATUS_RECORD) + hex("02"),
                                hex(STATUS_RECORD) + hex("ff")}));
    QCOMPARE(server_->connectionCount(), 1);
    QCOMPARE(server_->requests().size(), 3);
    QVERIFY(server_->allValid());
}

void TestLabelsChecker::unreachableServer_data()
{
    QTest::addColumn<EMode>("mode");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("code");
    QTest::newRow("refused") << EMode::Refused << 0u << 55;
    QTest::newRow("refused, flag 2") << EMode::Refused << 0x04u << 0;
    QTest::newRow("silent") << EMode::Silent << 0u << 55;
    QTest::newRow("silent, flag 2") << EMode::Silent << 0x04u << 0;
}

// No connection or no answer: 55 and the code discarded, or kept unanswered with flag 2.
void TestLabelsChecker::unreachableServer()
{
    QFETCH(EMode, mode);
    QFETCH(quint32, flags);
    QFETCH(int, code);
    server_->setMode(mode);
    // The silent wait is the socket's, at its least.
    pointAtServer(1000);
    fx_.storage([](EmuStorage &s) { s.b2Byte = 0x03; });
    LabelCheckResult result;
    QString message = QStringLiteral("stale");
    QCOMPARE(int(check(request(flags), result, message)), code);
    QCOMPARE(markingCodes().last(), quint16(0xB2));
    QVERIFY(!markingCodes().contains(0xB6));
    QCOMPARE(keeps(fx_), QList<QByteArray>{code == 0 ? hex("01") : hex("00")});
    if (code == 0)
        QCOMPARE(int(result.clFlags().toInt()), 0x03);
    else
        QCOMPARE(CoreApiResult(CoreApiConst::ErrorCode(code), QString()).descr(),
                 QStringLiteral("Нет связи с сервером проверки КМ"));
}

// Flag 5 and a storage that says the server may be skipped: no exchange, the code is kept
// with the keep command's byte as flags.
void TestLabelsChecker::storageSaysSkip()
{
    fx_.storage([](EmuStorage &s) {
        s.b0Flag = 1;
        s.b2Byte = 0x05;
    });
    LabelCheckResult result;
    QString message;
    QCOMPARE(check(request(0x20), result, message), CoreApiConst::Ok);
    QCOMPARE(markingCodes(), (QList<quint16>{0xB1, 0xB0, 0xB2}));
    QCOMPARE(fx_.requests(0xB0), QList<QByteArray>{hex("00")});
    QCOMPARE(server_->connectionCount(), 0);
    QCOMPARE(int(result.clFlags().toInt()), 0x05);
}

// An answer shorter than a header is not refused: the storage gets an empty body and its
// answer decides (here an empty reply, 0x5FF), and the code is discarded.
void TestLabelsChecker::shortAnswerGoesToStorage()
{
    server_->setMode(EMode::Raw);
    server_->setRawAnswer(hex("01 02 03"));
    pointAtServer(1000);
    LabelCheckResult result;
    QString message;
    QCOMPARE(int(check(request(0), result, message)), 0x5FF);
    QCOMPARE(fx_.requests(0xB6), QList<QByteArray>{QByteArray()});
    QCOMPARE(keeps(fx_), QList<QByteArray>{hex("00")});
}

// A header that announces 100 body bytes of which 50 come: once the test time-out has passed,
// the answer cut short leaves its container no body, and the storage gets an empty one to
// judge, never the 50 bytes.
void TestLabelsChecker::partialAnswer()
{
    server_->setMode(EMode::Partial);
    pointAtServer(1000);
    LabelCheckResult result;
    QString message;
    check(request(0), result, message);
    const QList<QByteArray> b6 = fx_.requests(0xB6);
    QCOMPARE(b6.size(), 1);
    QCOMPARE(b6.first(), QByteArray());
}

QTEST_GUILESS_MAIN(TestLabelsChecker)
#include "tst_labelschecker.moc"
