// The cashier program after a lost answer, against the real daemon on the emulator: the
// register makes the document and holds its reply, the daemon is killed before it answers, and
// the program shows the unknown result. With the daemon started again, the same document paid
// again is answered with the first (one document, counted once in the drawer); a changed one is
// signed only after the cashier is told of the first. Offscreen, driven by QTest, each box
// grabbed.

#include "handlers/uicashboxserviceapi.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/receiptscreen.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/cashopsdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

using ledgerlytest::CashierDaemon;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::ReceiptScreen;

constexpr int WAIT_MS = 60000;
// Longer than any wait of the test: the reply goes out only when the faults are cleared.
constexpr int HOLD_MS = 300000;
constexpr quint16 CLOSE_DOCUMENT = 0x16;
constexpr quint16 CASH_IN = 0x1A3;
const QString UNKNOWN = QStringLiteral("Нет ответа от сервиса, результат операции неизвестен");
const QString RECEIPT_TITLE = QStringLiteral("Формирование чека");
const QString CASH_TITLE = QStringLiteral("Операции с наличностью");

// The drawer as the program reads it, the status loaded afresh.
qint64 drawer()
{
    UiCashboxServiceApi api(nullptr);
    api.loadCashboxStatus(false);
    return CashboxStatusWrapper::status().cash().cash().value();
}

// The box's title and text recorded, the box grabbed, then its Ok.
ModalAnswerer::Step grabAndOk(const QString &name)
{
    return [name](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        QVERIFY2(box, qPrintable(ledgerlytest::describeWindow(window)));
        QVERIFY(ledgerlytest::shot(box, name));
        QVERIFY2(ledgerlytest::clickButton(box, QMessageBox::Ok),
                 qPrintable(ledgerlytest::describeWindow(box)));
    };
}

} // namespace

class TestLedgerlyLostAnswer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void receiptPaidAgain_data();
    void receiptPaidAgain();
    void cashInAgain();
    void cleanupTestCase();

private:
    DaemonFixture &fx() { return daemon_.fx(); }
    quint32 lastDocument() const
    {
        return quint32(daemon_.emulatorState().value(QStringLiteral("lastDocument")).toDouble());
    }
    // The reply to the register command held, the request started by send, the daemon killed
    // once the register has the command; then, asked to, the daemon started again and the
    // status loaded. The answerer holds the steps for the boxes the request opens.
    bool killedBeforeAnswer(quint16 command, const std::function<void()> &send,
                            ModalAnswerer &answerer, bool restart = true);
    bool restartDaemon();
    // The archive's rows of the documents after the number: their number and external id.
    QList<QVariantList> archivedAfter(quint32 number);

    CashierDaemon daemon_;
};

void TestLedgerlyLostAnswer::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    CashierDaemon::Options options;
    options.fiscalised = true;
    options.cycleOpen = true;
    QVERIFY2(daemon_.start(options), qPrintable(daemon_.error()));
    QVERIFY2(daemon_.loginSu(), qPrintable(daemon_.error()));
}

void TestLedgerlyLostAnswer::init()
{
    QVERIFY2(fx().restartIfDown(), qPrintable(fx().error()));
    fx().clearEmulatorFaults();
    drawer();
}

void TestLedgerlyLostAnswer::cleanupTestCase()
{
    SessionWrapper::setCashier(Cashier());
    LoggerManager::releaseLog();
}

bool TestLedgerlyLostAnswer::killedBeforeAnswer(quint16 command, const std::function<void()> &send,
                                                ModalAnswerer &answerer, bool restart)
{
    const QString received =
        QStringLiteral(" in frame code=0x%1 ").arg(command, 4, 16, QLatin1Char('0'));
    const qsizetype from = fx().journal().size();
    if (!fx().addEmulatorFault(QStringLiteral("hold=%1@0x%2").arg(HOLD_MS).arg(command, 0, 16))) {
        qWarning("the emulator took no hold fault");
        return false;
    }
    send();
    const bool reached = fx().waitJournal(
        [from, &received](const QStringList &journal) {
            for (qsizetype i = from; i < journal.size(); ++i) {
                if (journal.at(i).contains(received))
                    return true;
            }
            return false;
        },
        WAIT_MS);
    fx().killDaemon();
    if (!reached) {
        qWarning("the register never got the command");
        return false;
    }
    if (!answerer.waitDone(WAIT_MS)) {
        qWarning("the program showed no answer");
        return false;
    }
    fx().clearEmulatorFaults();
    return !restart || restartDaemon();
}

bool TestLedgerlyLostAnswer::restartDaemon()
{
    if (!fx().startDaemon()) {
        qWarning("%s", qPrintable(fx().error()));
        return false;
    }
    drawer();
    return true;
}

QList<QVariantList> TestLedgerlyLostAnswer::archivedAfter(quint32 number)
{
    const QString db = testsupport::sampleRegistration().regNumber() + QStringLiteral(".db");
    return fx().sqlRows(db, QStringLiteral("select fd, externalId from documents where fd > %1 "
                                           "order by fd")
                                .arg(number));
}

void TestLedgerlyLostAnswer::receiptPaidAgain_data()
{
    QTest::addColumn<bool>("correction");
    QTest::addColumn<bool>("changed");
    // Changed while the daemon is still down: nothing is sent until the first is learnt.
    QTest::addColumn<bool>("changedWhileDown");
    QTest::newRow("receipt") << false << false << false;
    QTest::newRow("correction") << true << false << false;
    QTest::newRow("receipt changed") << false << true << false;
    QTest::newRow("receipt changed while down") << false << true << true;
}

// The close signed and its answer lost; paid again, unchanged: the first document, once; changed:
// the first reported, then the changed one signed once; changed while the first cannot be
// learnt: nothing sent.
void TestLedgerlyLostAnswer::receiptPaidAgain()
{
    QFETCH(bool, correction);
    QFETCH(bool, changed);
    QFETCH(bool, changedWhileDown);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '-');
    const quint32 before = lastDocument();
    const qint64 drawerBefore = drawer();
    ReceiptScreen screen(correction);
    screen.chooseTax(0);
    if (correction) {
        screen.child<QDateEdit>("dteReasonDate")->setDate(QDate(2026, 12, 1));
        ledgerlytest::typeText(screen.child<QLineEdit>("leReasonDoc"), QStringLiteral("12-34"));
    }
    QVERIFY(screen.addBread(QStringLiteral("100")));

    ModalAnswerer lost;
    lost.press(QMessageBox::Yes);
    lost.run(grabAndOk(tag + QStringLiteral("-unknown")));
    QVERIFY(killedBeforeAnswer(
        CLOSE_DOCUMENT, [&screen]() { screen.click("tbPayByCash"); }, lost, !changedWhileDown));
    QCOMPARE(lost.boxes().size(), 2);
    QCOMPARE(lost.boxes().at(1).title, RECEIPT_TITLE);
    QCOMPARE(lost.boxes().at(1).text, UNKNOWN);
    QCOMPARE(lastDocument(), before + 1);
    QVERIFY(screen.documents.isEmpty());
    QCOMPARE(screen.model->rowCount(), 1);
    QVERIFY(ledgerlytest::shot(&screen.widget, tag + QStringLiteral("-kept")));

    if (changed)
        QVERIFY(screen.addBread(QStringLiteral("200")));
    if (changedWhileDown) {
        ModalAnswerer notLearnt;
        notLearnt.press(QMessageBox::Yes);
        notLearnt.run(grabAndOk(tag + QStringLiteral("-not-learnt")));
        QVERIFY(screen.closeWith("tbPayByCash", notLearnt));
        QVERIFY(screen.idle());
        QCOMPARE(notLearnt.boxes().size(), 2);
        QCOMPARE(notLearnt.boxes().at(1).title, RECEIPT_TITLE);
        QCOMPARE(notLearnt.boxes().at(1).text,
                 QStringLiteral("Не удалось узнать, чем закончилась прошлая попытка: Ошибка доступ "
                                "к сервису. Новый документ не отправлен."));
        QVERIFY(screen.documents.isEmpty());
        QCOMPARE(screen.model->rowCount(), 2);
        QCOMPARE(lastDocument(), before + 1);
        QVERIFY(restartDaemon());
    }
    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    if (changed)
        again.run(grabAndOk(tag + QStringLiteral("-first-made")));
    // A box not expected is recorded and closed, so that the checks below name it.
    again.run(grabAndOk(tag + QStringLiteral("-unexpected")));
    screen.click("tbPayByCash");
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QVERIFY(ledgerlytest::shot(&screen.widget, tag + QStringLiteral("-paid")));

    // Paid: the screen starts again empty, with the document it was answered.
    QCOMPARE(screen.model->rowCount(), 0);
    const quint32 number = screen.documents.first().value(QStringLiteral("docNumber")).toUInt();
    const QList<QVariantList> archived = archivedAfter(before);
    if (!changed) {
        QCOMPARE(again.boxes().size(), 1);
        QCOMPARE(number, before + 1);
        QCOMPARE(lastDocument(), before + 1);
        QCOMPARE(archived.size(), 1);
        QCOMPARE(drawer(), drawerBefore + 10000);
        return;
    }
    // The first reported with its number and sum, then the changed receipt signed once, under
    // an id of its own.
    QCOMPARE(again.boxes().size(), 2);
    QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
    QCOMPARE(again.boxes().at(1).text,
             QStringLiteral("Чек прошлой попытки пробит: ФД № %1 на сумму 100.00. Измененный чек "
                            "будет пробит отдельным документом.")
                 .arg(before + 1));
    QCOMPARE(number, before + 2);
    QCOMPARE(lastDocument(), before + 2);
    QCOMPARE(archived.size(), 2);
    QVERIFY(archived.at(0).value(1).toString() != archived.at(1).value(1).toString());
    QCOMPARE(drawer(), drawerBefore + 10000 + 30000);
}

// A cash in counted and its answer lost; made again with the same sum in a new dialog: answered
// as made, counted once.
void TestLedgerlyLostAnswer::cashInAgain()
{
    const qint64 drawerBefore = drawer();
    const int introductionsBefore = int(CashboxStatusWrapper::status().cash().totalIntroductions());
    const auto introduce = [](CashOpsDialog &dialog) {
        auto *amount = ledgerlytest::child<QDoubleSpinBox>(&dialog, "dsbCash");
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("50.00"));
        QTest::mouseClick(ledgerlytest::child<QPushButton>(&dialog, "pbIntroduction"),
                          Qt::LeftButton);
    };
    {
        CashOpsDialog dialog(nullptr);
        dialog.show();
        ModalAnswerer lost;
        lost.run(grabAndOk(QStringLiteral("cash-in-unknown")));
        QVERIFY(killedBeforeAnswer(
            CASH_IN, [&dialog, &introduce]() { introduce(dialog); }, lost));
        QCOMPARE(lost.boxes().size(), 1);
        QCOMPARE(lost.boxes().first().title, CASH_TITLE);
        QCOMPARE(lost.boxes().first().text, UNKNOWN);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    }
    CashOpsDialog dialog(nullptr);
    dialog.show();
    ModalAnswerer again;
    again.run(grabAndOk(QStringLiteral("cash-in-unexpected")));
    introduce(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    QVERIFY(again.boxes().isEmpty());
    QCOMPARE(drawer(), drawerBefore + 5000);
    QCOMPARE(int(CashboxStatusWrapper::status().cash().totalIntroductions()),
             introductionsBefore + 1);
}

QTEST_MAIN(TestLedgerlyLostAnswer)
#include "tst_ledgerlylostanswer.moc"
