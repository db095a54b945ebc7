// The cashier program after a lost answer, against the real daemon on the emulator: the
// register makes the document and holds its reply, the daemon is killed before it answers, and
// the program shows the unknown result. With the daemon started again, the program looks the
// kept id up before it sends anything of that kind: the same document paid again is told as
// made and not signed again; a changed one is signed only after the cashier chose to, asked at
// every payment until then; a look-up that fails never locks the cashier out. After a restart
// of the program the log-in learns each kept id; a document equal to one learnt, paid in the
// same shift, is asked about. A record of kept ids that cannot be read is said at the log-in
// and set aside. Answers of another document (from a scripted daemon) are refused. The cash
// dialog takes only the sum typed and reads the drawer from the daemon. Offscreen, driven by
// QTest, each box and window grabbed.

#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"
#include "handlers/fiscaldocumentids.h"
#include "handlers/loginhandler.h"
#include "handlers/reportscorehandler.h"
#include "handlers/uicashboxserviceapi.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/mainwindowsupport.h"
#include "support/modalanswerer.h"
#include "support/receiptscreen.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "widgets/cashopsdialog.h"
#include "widgets/lastticketwidget.h"
#include "widgets/ledgerlymainwindow.h"
#include "widgets/logindialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QDateEdit>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QUuid>

#include <limits>
#include <memory>

#include <sys/stat.h>

namespace {

using ledgerlytest::CashierDaemon;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::ReceiptScreen;

constexpr int WAIT_MS = 60000;
// Longer than any wait of the test: the reply goes out only when the faults are cleared.
constexpr int HOLD_MS = 300000;
constexpr quint16 CLOSE_DOCUMENT = 0x16;
constexpr quint16 CASH_IN = 0x1A3;
constexpr quint16 CYCLE_CLOSE = 0x14;
const QString UNKNOWN = QStringLiteral("Нет ответа от сервиса, результат операции неизвестен");
const QString RECEIPT_TITLE = QStringLiteral("Формирование чека");
const QString CASH_TITLE = QStringLiteral("Операции с наличностью");
const QString KASSIR_PASSWORD = QStringLiteral("Kassir-107-secret");
constexpr int KASSIR_PIN = 1107;

// The receipts the scripted daemon was sent.
int receiptsSent(const FakeDaemon &fake)
{
    int count = 0;
    for (const FakeDaemon::Request &request : fake.requests())
        count += request.path.endsWith(QLatin1String("/receipt.json")) ? 1 : 0;
    return count;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

// The box's title and text recorded, the box grabbed, then the button.
ModalAnswerer::Step grabAndPress(const QString &name, QMessageBox::StandardButton button)
{
    return [name, button](QWidget *window) {
        auto *box = qobject_cast<QMessageBox *>(window);
        QVERIFY2(box, qPrintable(ledgerlytest::describeWindow(window)));
        QVERIFY(ledgerlytest::shot(box, name));
        QVERIFY2(ledgerlytest::clickButton(box, button),
                 qPrintable(ledgerlytest::describeWindow(box)));
    };
}

enum Kind {
    KindReceipt,
    KindCorrection,
    KindCashIn
};

// The sum typed into the cash dialog and the cash in pressed.
void introduce(CashOpsDialog &dialog, const QString &sum)
{
    auto *amount = ledgerlytest::child<QDoubleSpinBox>(&dialog, "dsbCash");
    amount->selectAll();
    QTest::keyClicks(amount, sum);
    QTest::mouseClick(ledgerlytest::child<QPushButton>(&dialog, "pbIntroduction"), Qt::LeftButton);
}

// One "Хлеб" of 100.00 on the screen, at 1024 x 768; a correction with its reason.
void fillScreen(ReceiptScreen &screen, bool correction,
                const QString &price = QStringLiteral("100"))
{
    screen.widget.resize(1024, 768);
    screen.chooseTax(0);
    if (correction) {
        screen.child<QDateEdit>("dteReasonDate")->setDate(QDate(2026, 12, 1));
        ledgerlytest::typeText(screen.child<QLineEdit>("leReasonDoc"), QStringLiteral("12-34"));
    }
    QVERIFY(screen.addBread(price));
}

// The screen's documents in the window's last-document dock, as the window's own screen has.
void followInDock(ReceiptScreen &screen, LedgerlyMainWindow *window)
{
    auto *ticket = window->findChild<LastTicketWidget *>();
    QVERIFY(ticket);
    QObject::connect(&screen.widget, &ReceiptWidget::documentCreated, ticket,
                     &LastTicketWidget::onDocumentCreated);
    QObject::connect(&screen.widget, &ReceiptWidget::documentNamed, ticket,
                     &LastTicketWidget::onDocumentCreated);
}

// The last-document dock shown with the text on its page.
bool dockShows(LedgerlyMainWindow *window, const QString &text)
{
    auto *dock = window->findChild<QDockWidget *>(QStringLiteral("dwLastTicket"));
    auto *ticket = window->findChild<LastTicketWidget *>();
    if (!dock || !dock->isVisible() || !ticket)
        return false;
    for (const QTextEdit *view : ticket->findChildren<QTextEdit *>()) {
        if (ledgerlytest::pageText(view->document()).contains(text))
            return true;
    }
    return false;
}

QString mismatch(quint32 number, const QString &amount)
{
    return QStringLiteral("Ответ сервиса не соответствует чеку (в ответе ФД № %1 на сумму %2). Чек "
                          "не принят как пробитый и остается на экране.")
        .arg(number)
        .arg(amount);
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
    void restartSameAgain_data();
    void restartSameAgain();
    void firstDocumentShown();
    void receiptsOnlyNotLockedOut();
    void unreadableRecord_data();
    void unreadableRecord();
    void keptTotalsExact();
    void keptCashNeverMade_data();
    void keptCashNeverMade();
    void answerOfAnotherDocument_data();
    void answerOfAnotherDocument();
    void repeatAnsweredWithFirst();
    void cashDialogTyped();
    // Last: the close empties the drawer.
    void shiftCloseAgain();
    void cleanupTestCase();

private:
    DaemonFixture &fx() { return daemon_.fx(); }
    // A sale made on the real daemon, and the raw answers a scripted daemon gives of it.
    struct EarlierSale
    {
        quint32 number = 0;
        // Its silent copy.
        QByteArray copy;
        // The receipt's answer it had: the document itself as its data.
        QJsonObject sold;
        // The register's status after it.
        QByteArray status;
    };
    void earlierSale(const QString &price, EarlierSale &earlier);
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
    // The cashier logged in, in process, through the login dialog's handler.
    bool loginAs(const QString &login, const QString &password);
    // The archive's rows of the documents after the number: their number and external id.
    QList<QVariantList> archivedAfter(quint32 number);
    // The program's window, su logged in through the login dialog, 1024 x 768, shown; the
    // boxes it opens after the log-in are answered by the steps queued by then on the answerer
    // (windowAnswerer_, which the log-in's step goes first on).
    std::unique_ptr<LedgerlyMainWindow>
    openWindow(const std::function<void(ModalAnswerer &)> &then = {});

    CashierDaemon daemon_;
    std::unique_ptr<ModalAnswerer> windowAnswerer_;
};

void TestLedgerlyLostAnswer::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    CashierDaemon::Options options;
    // A cashier who may make receipts and nothing else.
    options.cashiers << CashierDaemon::makeCashier(3, QStringLiteral("Кассир Иванова"),
                                                   QStringLiteral("kassir"), KASSIR_PASSWORD,
                                                   KASSIR_PIN, Cashier::Receipts);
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
    // The steps a test left for boxes that did not come end with it.
    windowAnswerer_.reset();
    // Each test a run of its own: the documents an earlier one learnt as made are not asked
    // about (the ids it kept stay on disk).
    FiscalDocumentIds::dropLoaded();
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

void TestLedgerlyLostAnswer::earlierSale(const QString &price, EarlierSale &earlier)
{
    quint32 &number = earlier.number;
    QByteArray &copy = earlier.copy;
    QJsonObject &sold = earlier.sold;
    {
        ReceiptScreen sale(false);
        sale.chooseTax(0);
        QVERIFY(sale.addBread(price));
        ModalAnswerer paid;
        paid.press(QMessageBox::Yes);
        sale.click("tbPayByCash");
        QTRY_COMPARE_WITH_TIMEOUT(sale.documents.size(), 1, WAIT_MS);
        QVERIFY(sale.idle());
        number = sale.documents.first().value(QStringLiteral("docNumber")).toUInt();
        const QString id = sale.documents.first().value(QStringLiteral("externalId")).toString();
        QVERIFY(!id.isEmpty());
        const DaemonFixture::Reply reply =
            fx().get(QStringLiteral("/api350/v1/doccopy.json?externalId=%1&silent=1&raw=1")
                         .arg(id)
                         .toLatin1());
        QCOMPARE(reply.status, 200);
        copy = reply.body;
    }
    // The receipt's raw answer holds the document itself as its data; the copy's raw answer
    // holds it in its envelope.
    sold = QJsonDocument::fromJson(copy).object();
    const QJsonObject copyData = sold.value(QStringLiteral("data")).toObject();
    const QString documentKey = QStringLiteral("document");
    const QJsonValue document = copyData.contains(documentKey) ? copyData.value(documentKey)
                                : sold.contains(documentKey)   ? sold.value(documentKey)
                                                               : QJsonValue(copyData);
    sold.remove(documentKey);
    sold.insert(QStringLiteral("data"), document);
    QVERIFY2(document.toObject().contains(QStringLiteral("docNumber")), copy.constData());
    // In the raw form, as the program asks for it.
    const DaemonFixture::Reply status = fx().get("/api350/v1/cashboxstatus.json?raw=1", {}, false);
    QCOMPARE(status.status, 200);
    earlier.status = status.body;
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

bool TestLedgerlyLostAnswer::loginAs(const QString &login, const QString &password)
{
    LoginHandler handler(nullptr);
    QSignalSpy done(&handler, &LoginHandler::loginned);
    QSignalSpy refused(&handler, &LoginHandler::error);
    handler.login(login, password);
    if (!QTest::qWaitFor([&done, &refused]() { return !done.isEmpty() || !refused.isEmpty(); },
                         WAIT_MS)
        || done.isEmpty()) {
        qWarning("%s could not log in", qPrintable(login));
        return false;
    }
    return SessionWrapper::cashier().login() == login;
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
    // Changed while the daemon is still down: the first cannot be learnt, the cashier is asked.
    QTest::addColumn<bool>("changedWhileDown");
    // Told that the first was made, the cashier stops: nothing more is signed, and the next
    // payment asks again.
    QTest::addColumn<bool>("stop");
    QTest::newRow("receipt") << false << false << false << false;
    QTest::newRow("correction") << true << false << false << false;
    QTest::newRow("receipt changed") << false << true << false << false;
    QTest::newRow("receipt changed, stopped") << false << true << false << true;
    QTest::newRow("correction changed, stopped") << true << true << false << true;
    QTest::newRow("receipt changed while down") << false << true << true << false;
}

// The close signed and its answer lost; paid again, unchanged: told that the first was made, the
// screen paid with it, nothing signed again; changed: the first named in the question (and
// handed to the last-document view), nothing signed until the cashier chose, then the changed
// one signed once, or nothing when the cashier stops, and the question again at the next
// payment; changed while the first cannot be learnt: asked, and nothing sent when stopped.
void TestLedgerlyLostAnswer::receiptPaidAgain()
{
    QFETCH(bool, correction);
    QFETCH(bool, changed);
    QFETCH(bool, changedWhileDown);
    QFETCH(bool, stop);
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .remove(QLatin1Char(','))
                            .replace(QLatin1Char(' '), '-');
    const quint32 before = lastDocument();
    const qint64 drawerBefore = drawer();
    ReceiptScreen screen(correction);
    QList<QVariantMap> named;
    QObject::connect(&screen.widget, &ReceiptWidget::documentNamed, &screen.widget,
                     [&named](const QVariantMap &document) { named << document; });
    screen.widget.resize(1024, 768);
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
        // Not learnt: the earlier one named, and the cashier chooses; stopped, nothing sent.
        ModalAnswerer notLearnt;
        notLearnt.press(QMessageBox::Yes);
        notLearnt.run(grabAndPress(tag + QStringLiteral("-not-learnt"), QMessageBox::No));
        QVERIFY(screen.closeWith("tbPayByCash", notLearnt));
        QVERIFY(screen.idle());
        QCOMPARE(notLearnt.boxes().size(), 2);
        QCOMPARE(notLearnt.boxes().at(1).title, RECEIPT_TITLE);
        const QString text = notLearnt.boxes().at(1).text;
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^Не удалось узнать, чем закончилась прошлая попытка: "
                                    "кассовый чек на сумму 100\\.00 в \\d\\d:\\d\\d \\(.+\\)\\. "
                                    "Ее результат будет выяснен позже\\. Пробить новый "
                                    "документ\\?$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QCOMPARE(notLearnt.boxes().at(1).buttons,
                 QStringList(
                     {QStringLiteral("Пробить новым документом"), QStringLiteral("Остановить")}));
        QVERIFY(screen.documents.isEmpty());
        QCOMPARE(screen.model->rowCount(), 2);
        QCOMPARE(lastDocument(), before + 1);
        QCOMPARE(FiscalDocumentIds::kept().size(), 1);
        QVERIFY(restartDaemon());
    }
    const QString firstMade =
        QStringLiteral("%1 прошлой попытки пробит: ФД № %2 на сумму 100.00. Пробить измененный %3 "
                       "отдельным документом?")
            .arg(correction ? QStringLiteral("Чек коррекции") : QStringLiteral("Чек"))
            .arg(before + 1)
            .arg(correction ? QStringLiteral("чек коррекции") : QStringLiteral("чек"));
    const QStringList changedButtons(
        {QStringLiteral("Пробить новым документом"), QStringLiteral("Остановить")});
    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    quint32 signedBeforeChoice = 0;
    if (changed) {
        again.run([this, tag, stop, &signedBeforeChoice](QWidget *window) {
            signedBeforeChoice = lastDocument();
            grabAndPress(tag + QStringLiteral("-first-made"),
                         stop ? QMessageBox::No : QMessageBox::Yes)(window);
        });
    }
    if (stop) {
        // A box not expected after the choice is recorded, so that the count below names it.
        QVERIFY(screen.closeWith("tbPayByCash", again));
        QVERIFY(screen.idle());
        QVERIFY(ledgerlytest::shot(&screen.widget, tag + QStringLiteral("-stopped")));
        QCOMPARE(again.boxes().size(), 2);
        QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
        QCOMPARE(again.boxes().at(1).text, firstMade);
        QCOMPARE(again.boxes().at(1).buttons, changedButtons);
        // The question named the first: the last-document view shows it.
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.first().value(QStringLiteral("docNumber")).toUInt(), before + 1);
        // Nothing signed: the receipt stays on the screen, unpaid, to be changed or cleared.
        QCOMPARE(signedBeforeChoice, before + 1);
        QCOMPARE(lastDocument(), before + 1);
        QVERIFY(screen.documents.isEmpty());
        QCOMPARE(screen.model->rowCount(), 2);
        // The next payment asks again, and stopped again signs nothing.
        ModalAnswerer third;
        third.press(QMessageBox::Yes);
        third.run(grabAndPress(tag + QStringLiteral("-asked-again"), QMessageBox::No));
        QVERIFY(screen.closeWith("tbPayByCash", third));
        QVERIFY(screen.idle());
        QCOMPARE(third.boxes().size(), 2);
        QCOMPARE(third.boxes().at(1).text, firstMade);
        QCOMPARE(third.boxes().at(1).buttons, changedButtons);
        QCOMPARE(lastDocument(), before + 1);
        QVERIFY(screen.documents.isEmpty());
        QCOMPARE(archivedAfter(before).size(), 1);
        QCOMPARE(drawer(), drawerBefore + 10000);
        return;
    }
    // The same receipt: told that it was made (a box not expected is recorded and closed too,
    // so that the checks below name it).
    again.run(grabAndOk(
        tag + (changed ? QStringLiteral("-unexpected") : QStringLiteral("-already-made"))));
    screen.click("tbPayByCash");
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QVERIFY(ledgerlytest::shot(&screen.widget, tag + QStringLiteral("-paid")));

    // Paid: the screen starts again empty, with the document it was answered.
    QCOMPARE(screen.model->rowCount(), 0);
    const quint32 number = screen.documents.first().value(QStringLiteral("docNumber")).toUInt();
    const QList<QVariantList> archived = archivedAfter(before);
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
    if (!changed) {
        QCOMPARE(again.boxes().size(), 2);
        QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
        QCOMPARE(again.boxes().at(1).text,
                 QStringLiteral("%1 уже был пробит: ФД № %2 на сумму 100.00. Повторно не пробит.")
                     .arg(correction ? QStringLiteral("Чек коррекции") : QStringLiteral("Чек"))
                     .arg(before + 1));
        QCOMPARE(number, before + 1);
        QCOMPARE(lastDocument(), before + 1);
        QCOMPARE(archived.size(), 1);
        QCOMPARE(drawer(), drawerBefore + 10000);
        return;
    }
    // The first reported with its number and sum, nothing signed before the cashier chose,
    // then the changed receipt signed once, under an id of its own.
    QCOMPARE(again.boxes().size(), 2);
    QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
    QCOMPARE(again.boxes().at(1).text, firstMade);
    QCOMPARE(named.value(0).value(QStringLiteral("docNumber")).toUInt(), before + 1);
    QCOMPARE(signedBeforeChoice, before + 1);
    QCOMPARE(number, before + 2);
    QCOMPARE(lastDocument(), before + 2);
    QCOMPARE(archived.size(), 2);
    QVERIFY(archived.at(0).value(1).toString() != archived.at(1).value(1).toString());
    QCOMPARE(drawer(), drawerBefore + 10000 + 30000);
}

// A cash in counted and its answer lost; a new dialog, opened on the status of before, shows the
// drawer the daemon answers; made again with the same sum: the look-up tells it was made, the
// cashier is told so, and it is counted once.
void TestLedgerlyLostAnswer::cashInAgain()
{
    const qint64 drawerBefore = drawer();
    const CashboxStatus stale = CashboxStatusWrapper::status();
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
    // The program's status as it was before the cash in: the dialog reads the daemon's.
    CashboxStatusWrapper::setStatus(stale);
    CashOpsDialog dialog(nullptr);
    dialog.show();
    auto *amount = ledgerlytest::child<QDoubleSpinBox>(&dialog, "dsbCash");
    const FixNumber after = fixedmath::money(drawerBefore + 5000);
    QTRY_COMPARE_WITH_TIMEOUT(qRound64(amount->value() * 100), after.value(), WAIT_MS);
    QVERIFY2(ledgerlytest::child<QTextBrowser>(&dialog, "textBrowser")
                 ->toPlainText()
                 .contains(after.toString()),
             qPrintable(ledgerlytest::child<QTextBrowser>(&dialog, "textBrowser")->toPlainText()));
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cash-in-drawer-read")));
    ModalAnswerer again;
    again.run(grabAndOk(QStringLiteral("cash-in-already-made")));
    introduce(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    QCOMPARE(again.boxes().size(), 1);
    QCOMPARE(again.boxes().first().title, CASH_TITLE);
    QCOMPARE(again.boxes().first().text,
             QStringLiteral("Внесение уже было выполнено на сумму 50.00. Повторно не выполнено."));
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
    QCOMPARE(drawer(), drawerBefore + 5000);
    QCOMPARE(int(CashboxStatusWrapper::status().cash().totalIntroductions()),
             introductionsBefore + 1);
}

std::unique_ptr<LedgerlyMainWindow>
TestLedgerlyLostAnswer::openWindow(const std::function<void(ModalAnswerer &)> &then)
{
    const QString login = fx().suLogin();
    const QString password = fx().suPassword();
    windowAnswerer_ = std::make_unique<ModalAnswerer>();
    windowAnswerer_->runOn<LoginDialog>([login, password](LoginDialog *dialog) {
        auto *cashiers = dialog->findChild<QComboBox *>(QStringLiteral("cbCashier"));
        QVERIFY(cashiers);
        (void)QTest::qWaitFor(
            [cashiers, login]() {
                for (int i = 0; i < cashiers->count(); ++i) {
                    if (cashiers->itemData(i).toMap().value(QStringLiteral("login")) == login)
                        return true;
                }
                return false;
            },
            WAIT_MS);
        QVERIFY(ledgerlytest::typeLogin(dialog, login, password));
    });
    if (then)
        then(*windowAnswerer_);
    auto window = std::make_unique<LedgerlyMainWindow>();
    if (!SessionWrapper::cashier().isValid())
        return nullptr;
    window->resize(1024, 768);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

void TestLedgerlyLostAnswer::restartSameAgain_data()
{
    // The kind of document lost: a receipt, a correction or a cash in.
    QTest::addColumn<int>("kind");
    // The shift closed and another opened after the log-in told it.
    QTest::addColumn<bool>("newShift");
    // The cashier's answer to the question of the equal one: a new document, or none.
    QTest::addColumn<bool>("goOn");
    QTest::newRow("receipt, new document") << int(KindReceipt) << false << true;
    QTest::newRow("receipt, not signed") << int(KindReceipt) << false << false;
    QTest::newRow("correction, new document") << int(KindCorrection) << false << true;
    QTest::newRow("correction, not signed") << int(KindCorrection) << false << false;
    QTest::newRow("cash in, new document") << int(KindCashIn) << false << true;
    QTest::newRow("cash in, not made") << int(KindCashIn) << false << false;
    QTest::newRow("receipt, next shift") << int(KindReceipt) << true << false;
}

// The answer of a document lost; the program closed (asked once, "Не закрывать" keeps it, then
// closed) and started again: the log-in learns the kept document and tells the cashier, who
// sees it in the last-document dock, and its id is finished. An equal document paid in the
// same shift is asked about: "Пробить новым документом" makes a new one, "Не пробивать" signs
// nothing; in the next shift it is a new document at once.
void TestLedgerlyLostAnswer::restartSameAgain()
{
    QFETCH(int, kind);
    QFETCH(bool, newShift);
    QFETCH(bool, goOn);
    const QString tag = QStringLiteral("restart-")
                        + QString::fromLatin1(QTest::currentDataTag())
                              .remove(QLatin1Char(','))
                              .replace(QLatin1Char(' '), '-');
    const bool cash = kind == KindCashIn;
    const bool correction = kind == KindCorrection;
    const quint32 before = lastDocument();
    const qint64 drawerBefore = drawer();
    const qint64 sum = cash ? 5000 : 10000;
    std::unique_ptr<LedgerlyMainWindow> window = openWindow();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isEnabled(), WAIT_MS);
    const QString file = FiscalDocumentIds::filePath();
    QVERIFY(!QFile::exists(file));
    if (cash) {
        CashOpsDialog dialog(nullptr);
        dialog.show();
        ModalAnswerer lost;
        lost.run(grabAndOk(tag + QStringLiteral("-unknown")));
        QVERIFY(killedBeforeAnswer(
            CASH_IN, [&dialog]() { introduce(dialog, QStringLiteral("50.00")); }, lost, false));
        QCOMPARE(lost.boxes().value(0).text, UNKNOWN);
    } else {
        ReceiptScreen screen(correction);
        fillScreen(screen, correction);
        ModalAnswerer lost;
        lost.press(QMessageBox::Yes);
        lost.run(grabAndOk(tag + QStringLiteral("-unknown")));
        QVERIFY(killedBeforeAnswer(
            CLOSE_DOCUMENT, [&screen]() { screen.click("tbPayByCash"); }, lost, false));
        QCOMPARE(lost.boxes().value(1).text, UNKNOWN);
        QCOMPARE(lastDocument(), before + 1);
    }
    QVERIFY(QFile::exists(file));
    QVERIFY(!QFile::permissions(file).testFlag(QFileDevice::ReadOther));

    const QString asked = QStringLiteral(
        "Результат последней операции неизвестен. Программа выяснит его при следующем входе, "
        "повторять операцию до этого не нужно. Закрыть программу?");
    {
        ModalAnswerer closing;
        closing.run(grabAndPress(tag + QStringLiteral("-close-asked"), QMessageBox::No));
        QVERIFY(!window->close());
        QVERIFY(closing.waitDone(WAIT_MS));
        QCOMPARE(closing.boxes().size(), 1);
        QCOMPARE(closing.boxes().first().title, QStringLiteral("Закрытие программы"));
        QCOMPARE(closing.boxes().first().text, asked);
        QCOMPARE(closing.boxes().first().buttons,
                 QStringList({QStringLiteral("Закрыть"), QStringLiteral("Не закрывать")}));
        QVERIFY(window->isVisible());
    }
    {
        ModalAnswerer closing;
        closing.press(QMessageBox::Yes);
        QVERIFY(window->close());
        QVERIFY(closing.waitDone(WAIT_MS));
        QCOMPARE(closing.boxes().size(), 1);
    }
    window.reset();
    // Started again: nothing of the run before but its files.
    FiscalDocumentIds::dropLoaded();
    QVERIFY(QFile::exists(file));
    QVERIFY(restartDaemon());

    QString shownDuringLearning;
    const auto told = [&shownDuringLearning, tag](ModalAnswerer &answerer) {
        answerer.run([&shownDuringLearning, tag](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY2(box, qPrintable(ledgerlytest::describeWindow(w)));
            // Nothing can be sent while the window learns.
            if (auto *main = qobject_cast<LedgerlyMainWindow *>(box->parentWidget()))
                shownDuringLearning =
                    main->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
            QVERIFY(ledgerlytest::shot(box, tag + QStringLiteral("-told")));
            QVERIFY(ledgerlytest::clickButton(box, QMessageBox::Ok));
        });
    };
    window = openWindow(told);
    QVERIFY(window);
    QVERIFY(windowAnswerer_->waitDone(WAIT_MS));
    const QList<ledgerlytest::BoxRecord> toldBoxes = windowAnswerer_->boxes();
    QCOMPARE(toldBoxes.size(), 1);
    QCOMPARE(toldBoxes.first().title, QStringLiteral("Результат прошлой операции"));
    if (cash)
        QCOMPARE(toldBoxes.first().text,
                 QStringLiteral(
                     "Операция, результат которой был неизвестен, выполнена: внесение 50.00."));
    else
        QCOMPARE(toldBoxes.first().text,
                 QStringLiteral("Документ, результат которого был неизвестен, пробит: %1, ФД № %2 "
                                "на сумму 100.00.")
                     .arg(correction ? QStringLiteral("Кассовый чек коррекции")
                                     : QStringLiteral("Кассовый чек"))
                     .arg(before + 1));
    QCOMPARE(shownDuringLearning, QStringLiteral("disabled"));
    QTRY_VERIFY_WITH_TIMEOUT(window->isEnabled(), WAIT_MS);
    if (!cash)
        QTRY_VERIFY_WITH_TIMEOUT(dockShows(window.get(), QStringLiteral("Хлеб")), WAIT_MS);
    QVERIFY(ledgerlytest::shot(window.get(), tag + QStringLiteral("-window")));
    // Learnt as made: the id is finished, nothing left to ask on closing.
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
    QVERIFY(!QFile::exists(file));
    QCOMPARE(drawer(), drawerBefore + sum);

    quint32 opened = before + 1;
    qint64 drawerOpened = drawerBefore + sum;
    if (newShift) {
        QVERIFY2(daemon_.closeCycle(), qPrintable(daemon_.error()));
        QVERIFY2(daemon_.openCycle(), qPrintable(daemon_.error()));
        opened = lastDocument();
        drawerOpened = drawer();
    }
    const bool made = goOn || newShift;
    ModalAnswerer again;
    const QString sameButtons = QStringLiteral("Пробить новым документом|Не пробивать");
    if (cash) {
        CashOpsDialog dialog(nullptr);
        dialog.show();
        again.run(grabAndPress(tag + QStringLiteral("-same-asked"),
                               goOn ? QMessageBox::Yes : QMessageBox::No));
        again.run(grabAndOk(tag + QStringLiteral("-unexpected")));
        introduce(dialog, QStringLiteral("50.00"));
        if (goOn)
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
        else
            QTRY_VERIFY_WITH_TIMEOUT(again.pending() <= 1 && dialog.isEnabled(), WAIT_MS);
        QCOMPARE(again.boxes().size(), 1);
        QCOMPARE(again.boxes().first().title, CASH_TITLE);
        const QString text = again.boxes().first().text;
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Такое же внесение уже выполнено в \\d\\d:\\d\\d "
                                              "на сумму 50\\.00\\. Выполнить еще одно "
                                              "внесение\\?$"))
                .match(text)
                .hasMatch(),
            qPrintable(text));
        QCOMPARE(again.boxes().first().buttons.join(QLatin1Char('|')), sameButtons);
        // "Не пробивать": the dialog stays, with the sum typed.
        QCOMPARE(dialog.isVisible(), !goOn);
        QCOMPARE(drawer(), drawerOpened + (goOn ? sum : 0));
        return;
    }
    ReceiptScreen screen(correction);
    followInDock(screen, window.get());
    fillScreen(screen, correction);
    again.press(QMessageBox::Yes);
    if (!newShift)
        again.run(grabAndPress(tag + QStringLiteral("-same-asked"),
                               goOn ? QMessageBox::Yes : QMessageBox::No));
    again.run(grabAndOk(tag + QStringLiteral("-unexpected")));
    if (made) {
        screen.click("tbPayByCash");
        QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    } else {
        screen.click("tbPayByCash");
        QTRY_VERIFY_WITH_TIMEOUT(again.pending() <= 1, WAIT_MS);
    }
    QVERIFY(screen.idle());
    QVERIFY(ledgerlytest::shot(&screen.widget, tag + QStringLiteral("-after")));
    if (newShift) {
        // Another shift: a new document at once, never the last shift's.
        QCOMPARE(again.boxes().size(), 1);
    } else {
        QCOMPARE(again.boxes().size(), 2);
        QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
        const QString text = again.boxes().at(1).text;
        const QString expected =
            correction ? QStringLiteral("^Такой же чек коррекции уже пробит: ФД № %1 в "
                                        "\\d\\d:\\d\\d на сумму 100\\.00\\. Пробить еще один чек "
                                        "коррекции\\?$")
                       : QStringLiteral("^Такой же чек уже пробит: ФД № %1 в \\d\\d:\\d\\d на "
                                        "сумму 100\\.00\\. Пробить еще один чек\\?$");
        QVERIFY2(QRegularExpression(expected.arg(before + 1)).match(text).hasMatch(),
                 qPrintable(text));
        QCOMPARE(again.boxes().at(1).buttons.join(QLatin1Char('|')), sameButtons);
    }
    if (!made) {
        // Nothing signed: the receipt stays on the screen.
        QVERIFY(screen.documents.isEmpty());
        QCOMPARE(screen.model->rowCount(), 1);
        QCOMPARE(lastDocument(), opened);
        QCOMPARE(drawer(), drawerOpened);
    } else {
        QCOMPARE(screen.documents.first().value(QStringLiteral("docNumber")).toUInt(), opened + 1);
        QCOMPARE(lastDocument(), opened + 1);
        QCOMPARE(drawer(), drawerOpened + sum);
        QTRY_VERIFY_WITH_TIMEOUT(dockShows(window.get(), QString::number(opened + 1)), WAIT_MS);
    }
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
    {
        ModalAnswerer closing;
        QVERIFY(window->close());
        QVERIFY(closing.boxes().isEmpty());
    }
}

// The answer of a receipt lost, in a window; paid again, the same receipt: the look-up finds the
// first, the screen says it was made and not signed again, the dock shows it while it says so.
void TestLedgerlyLostAnswer::firstDocumentShown()
{
    const quint32 before = lastDocument();
    const qint64 drawerBefore = drawer();
    std::unique_ptr<LedgerlyMainWindow> window = openWindow();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isEnabled(), WAIT_MS);
    ReceiptScreen screen(false);
    followInDock(screen, window.get());
    fillScreen(screen, false, QStringLiteral("61.5"));
    ModalAnswerer lost;
    lost.press(QMessageBox::Yes);
    lost.run(grabAndOk(QStringLiteral("first-unknown")));
    QVERIFY(killedBeforeAnswer(
        CLOSE_DOCUMENT, [&screen]() { screen.click("tbPayByCash"); }, lost));
    QCOMPARE(lastDocument(), before + 1);

    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    bool dockWhileTold = false;
    again.run([&window, &dockWhileTold](QWidget *w) {
        dockWhileTold = dockShows(window.get(), QStringLiteral("61.50"));
        QVERIFY(ledgerlytest::shot(window.get(), QStringLiteral("first-told-window")));
        grabAndOk(QStringLiteral("first-told"))(w);
    });
    screen.click("tbPayByCash");
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QCOMPARE(again.boxes().size(), 2);
    QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
    QCOMPARE(again.boxes().at(1).text,
             QStringLiteral("Чек уже был пробит: ФД № %1 на сумму 61.50. Повторно не пробит.")
                 .arg(before + 1));
    QVERIFY(dockWhileTold);
    QCOMPARE(screen.documents.first().value(QStringLiteral("docNumber")).toUInt(), before + 1);
    QCOMPARE(screen.model->rowCount(), 0);
    QCOMPARE(lastDocument(), before + 1);
    QCOMPARE(drawer(), drawerBefore + 6150);
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
    ModalAnswerer closing;
    QVERIFY(window->close());
    QVERIFY(closing.boxes().isEmpty());
}

// A cashier with the Receipts right only: a lost answer, then the same receipt, and after
// another lost answer a new receipt: each is made as chosen, never refused for the look-up.
void TestLedgerlyLostAnswer::receiptsOnlyNotLockedOut()
{
    const auto backToSu = qScopeGuard([this]() { QVERIFY(daemon_.loginSu()); });
    QVERIFY(loginAs(QStringLiteral("kassir"), KASSIR_PASSWORD));
    QCOMPARE(SessionWrapper::cashier().login(), QStringLiteral("kassir"));
    const quint32 before = lastDocument();
    const qint64 drawerBefore = drawer();
    {
        ReceiptScreen screen(false);
        fillScreen(screen, false);
        ModalAnswerer lost;
        lost.press(QMessageBox::Yes);
        lost.run(grabAndOk(QStringLiteral("receipts-only-unknown")));
        QVERIFY(killedBeforeAnswer(
            CLOSE_DOCUMENT, [&screen]() { screen.click("tbPayByCash"); }, lost));
        // The same receipt: the first document, not a second.
        ModalAnswerer again;
        again.press(QMessageBox::Yes);
        again.run(grabAndOk(QStringLiteral("receipts-only-same")));
        screen.click("tbPayByCash");
        QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
        QVERIFY(screen.idle());
        QCOMPARE(screen.documents.first().value(QStringLiteral("docNumber")).toUInt(), before + 1);
        QCOMPARE(lastDocument(), before + 1);
        QVERIFY(FiscalDocumentIds::kept().isEmpty());
    }
    {
        ReceiptScreen screen(false);
        fillScreen(screen, false, QStringLiteral("45"));
        ModalAnswerer lost;
        lost.press(QMessageBox::Yes);
        lost.run(grabAndOk(QStringLiteral("receipts-only-unknown-2")));
        QVERIFY(killedBeforeAnswer(
            CLOSE_DOCUMENT, [&screen]() { screen.click("tbPayByCash"); }, lost));
        QCOMPARE(lastDocument(), before + 2);
    }
    // A new receipt: asked (the earlier made, or its fate unknown), signed when chosen.
    ReceiptScreen screen(false);
    fillScreen(screen, false, QStringLiteral("5"));
    ModalAnswerer fresh;
    fresh.press(QMessageBox::Yes);
    fresh.run(grabAndPress(QStringLiteral("receipts-only-new"), QMessageBox::Yes));
    screen.click("tbPayByCash");
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QCOMPARE(fresh.boxes().size(), 2);
    QCOMPARE(fresh.boxes().at(1).buttons, QStringList({QStringLiteral("Пробить новым документом"),
                                                       QStringLiteral("Остановить")}));
    QCOMPARE(screen.documents.first().value(QStringLiteral("docNumber")).toUInt(), before + 3);
    QCOMPARE(lastDocument(), before + 3);
    QCOMPARE(drawer(), drawerBefore + 10000 + 4500 + 500);
    // The earlier one's id is finished once its outcome was learnt, or kept until it is.
    for (const FiscalDocumentIds::Kept &kept : FiscalDocumentIds::kept())
        FiscalDocumentIds::finish(kept.id);
}

void TestLedgerlyLostAnswer::unreadableRecord_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("cut short") << QStringLiteral("cut");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("link to a device") << QStringLiteral("device");
    QTest::newRow("link to a file") << QStringLiteral("link");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    // No name beside it can be looked at: the record stays where it is.
    QTest::newRow("folder a plain file") << QStringLiteral("folder");
}

// Whatever stands at the record's name that is not a record it can read: said in a box at the
// log-in with the storage's last document, set aside under another name (not removed, not
// written through), nothing signed, the window free at once; the next sale writes a record of
// its own.
void TestLedgerlyLostAnswer::unreadableRecord()
{
    QFETCH(QString, what);
    const QString tag =
        QStringLiteral("unreadable-")
        + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '-');
    // The storage's last document: a sale of 12.34.
    {
        ReceiptScreen sale(false);
        fillScreen(sale, false, QStringLiteral("12.34"));
        ModalAnswerer paid;
        paid.press(QMessageBox::Yes);
        sale.click("tbPayByCash");
        QTRY_COMPARE_WITH_TIMEOUT(sale.documents.size(), 1, WAIT_MS);
        QVERIFY(sale.idle());
    }
    const quint32 last = lastDocument();
    const QString file = FiscalDocumentIds::filePath();
    const QFileInfo info(file);
    QVERIFY(QDir().mkpath(info.absolutePath()));
    QVERIFY(!QFile::exists(file));
    const QString victim = info.absolutePath() + QStringLiteral("/../victim.txt");
    const QByteArray victimText("не трогать\n");
    QByteArray written;
    const QByteArray native = QFile::encodeName(file);
    const QString folderHeld = info.absolutePath() + QStringLiteral(".held");
    const auto restoreFolder = qScopeGuard([&] {
        if (QFileInfo::exists(folderHeld) && QFile::remove(info.absolutePath()))
            QDir().rename(folderHeld, info.absolutePath());
    });
    if (what == QLatin1String("folder")) {
        // The folder of records a plain file: the record's name not a file's name at all.
        QVERIFY(!QFileInfo::exists(folderHeld));
        QVERIFY(QDir().rename(info.absolutePath(), folderHeld));
        written = QByteArrayLiteral("не папка\n");
        QFile out(info.absolutePath());
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(written), written.size());
    } else if (what == QLatin1String("cut") || what == QLatin1String("garbage")) {
        if (what == QLatin1String("cut")) {
            written = QByteArrayLiteral(
                R"({"daemon": "127.0.0.1:1", "cashier": "su", "documents": [{"operation": 8214, "id": "a1", "params": {"cash": "100.00"}, "total": "100.)");
        } else {
            QRandomGenerator random(107);
            for (int i = 0; i < 4096; ++i)
                written.append(char(random.bounded(256)));
        }
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(written), written.size());
        out.close();
    } else if (what == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    } else if (what == QLatin1String("link")) {
        QFile out(victim);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(victimText);
        out.close();
        QVERIFY(QFile::link(victim, file));
    } else {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    }
    FiscalDocumentIds::dropLoaded();

    std::unique_ptr<LedgerlyMainWindow> window =
        openWindow([tag](ModalAnswerer &answerer) { answerer.run(grabAndOk(tag + "-told")); });
    QVERIFY(window);
    QVERIFY(windowAnswerer_->waitDone(WAIT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(window->isEnabled(), WAIT_MS);
    const QList<ledgerlytest::BoxRecord> told = windowAnswerer_->boxes();
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().title, QStringLiteral("Результат прошлой операции"));
    const QString text = told.first().text;
    QVERIFY2(text.startsWith(
                 QStringLiteral("Не удалось прочитать сведения о незавершенных операциях: ")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Проверьте последний документ ФН (ФД № %1 на сумму "
                                          "12.34) перед повтором продажи.")
                               .arg(last)),
             qPrintable(text));
    QVERIFY(ledgerlytest::shot(window.get(), tag + QStringLiteral("-window")));

    const bool left = what == QLatin1String("folder");
    if (left) {
        // Left where it is, said so.
        QVERIFY2(text.contains(QStringLiteral(": файл не открыт (")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(". Файл оставлен на месте. ")), qPrintable(text));
    }
    // Set aside, whole, under another name; nothing at its own name; nothing signed.
    const QFileInfoList aside =
        left ? QFileInfoList()
             : QDir(info.absolutePath())
                   .entryInfoList({info.fileName() + QStringLiteral(".unreadable-*")},
                                  QDir::Files | QDir::System | QDir::Hidden);
    QCOMPARE(aside.size(), left ? 0 : 1);
    struct stat st = {};
    if (!left) {
        QVERIFY2(text.contains(aside.first().fileName()), qPrintable(text));
        QCOMPARE(::lstat(QFile::encodeName(aside.first().filePath()).constData(), &st), 0);
        if (what == QLatin1String("device") || what == QLatin1String("link"))
            QVERIFY(S_ISLNK(st.st_mode));
        else if (what == QLatin1String("fifo"))
            QVERIFY(S_ISFIFO(st.st_mode));
        else
            QCOMPARE(fileBytes(aside.first().filePath()), written);
        QVERIFY(::lstat(native.constData(), &st) != 0);
    }
    QCOMPARE(lastDocument(), last);
    QVERIFY(FiscalDocumentIds::kept().isEmpty());

    // The next sale: one document, its record a file of its own while it is on its way.
    {
        ReceiptScreen sale(false);
        fillScreen(sale, false, QStringLiteral("1"));
        ModalAnswerer paid;
        paid.press(QMessageBox::Yes);
        paid.run(grabAndOk(tag + QStringLiteral("-unexpected")));
        sale.click("tbPayByCash");
        QTRY_COMPARE_WITH_TIMEOUT(sale.documents.size(), 1, WAIT_MS);
        QVERIFY(sale.idle());
        QCOMPARE(paid.boxes().size(), 1);
    }
    QCOMPARE(lastDocument(), last + 1);
    if (what == QLatin1String("link")) {
        QCOMPARE(fileBytes(victim), victimText);
        QVERIFY(QFile::remove(victim));
    }
    if (left)
        QCOMPARE(fileBytes(info.absolutePath()), written);
    else
        QVERIFY(QFile::remove(aside.first().filePath()));
    ModalAnswerer closing;
    QVERIFY(window->close());
    QVERIFY(closing.boxes().isEmpty());
}

// A kept cash in whose request the daemon never had: at the log-in it is looked up, found not
// made and offered with its sum; never made unasked, made once when the cashier chooses so.
void TestLedgerlyLostAnswer::keptCashNeverMade_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("not made") << false;
    QTest::newRow("made when chosen") << true;
}

void TestLedgerlyLostAnswer::keptCashNeverMade()
{
    QFETCH(bool, goOn);
    const QString tag = goOn ? QStringLiteral("kept-cash-made") : QStringLiteral("kept-cash-left");
    const qint64 drawerBefore = drawer();
    const QString file = FiscalDocumentIds::filePath();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    const QJsonObject kept{
        {QStringLiteral("operation"), int(CoreApiConst::OpCashIn)},
        {QStringLiteral("id"),
         QStringLiteral("never-had-") + QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("cash"), QJsonObject{{QStringLiteral("rm"), "100"},
                                                          {QStringLiteral("value"), "424200"}}}}},
        {QStringLiteral("total"), QStringLiteral("4242.00")},
        {QStringLiteral("sent"), QDateTime::currentDateTime().toString(Qt::ISODate)},
        {QStringLiteral("refused"), false}};
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(
            QJsonDocument(QJsonObject{{QStringLiteral("documents"), QJsonArray{kept}}}).toJson());
    }
    FiscalDocumentIds::dropLoaded();
    std::unique_ptr<LedgerlyMainWindow> window = openWindow([tag, goOn](ModalAnswerer &answerer) {
        answerer.run(grabAndPress(tag, goOn ? QMessageBox::Yes : QMessageBox::No));
        answerer.run(grabAndOk(tag + QStringLiteral("-unexpected")));
    });
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(windowAnswerer_->pending() <= 1 && window->isEnabled(), WAIT_MS);
    const QList<ledgerlytest::BoxRecord> boxes = windowAnswerer_->boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Результат прошлой операции"));
    QCOMPARE(boxes.first().text,
             QStringLiteral("Операция, результат которой был неизвестен, не выполнена: внесение "
                            "4242.00. Выполнить ее сейчас?"));
    QCOMPARE(boxes.first().buttons,
             QStringList({QStringLiteral("Выполнить"), QStringLiteral("Не выполнять")}));
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
    QVERIFY(!QFile::exists(file));
    QCOMPARE(drawer(), drawerBefore + (goOn ? 424200 : 0));
    ModalAnswerer closing;
    QVERIFY(window->close());
    QVERIFY(closing.boxes().isEmpty());
}

// The totals kept on disk come back as they were, past 2^53 kopecks and at the 64-bit limit:
// written as exact texts.
void TestLedgerlyLostAnswer::keptTotalsExact()
{
    const qint64 past = (qint64(1) << 53) + 1;
    const qint64 largest = std::numeric_limits<qint64>::max();
    const FiscalDocumentIds::Kept first = FiscalDocumentIds::open(
        CoreApiConst::OpReceipt, QVariantMap{{QStringLiteral("cash"), QStringLiteral("1.00")}},
        past);
    const FiscalDocumentIds::Kept second =
        FiscalDocumentIds::open(CoreApiConst::OpCorrection, QVariantMap(), largest);
    const QString file = FiscalDocumentIds::filePath();
    const QByteArray written = fileBytes(file);
    QVERIFY2(written.contains(R"("total": "90071992547409.93")"), written.constData());
    QVERIFY2(written.contains(R"("total": "92233720368547758.07")"), written.constData());
    // Read again, as after a restart.
    FiscalDocumentIds::dropLoaded();
    FiscalDocumentIds::Kept back;
    QVERIFY(FiscalDocumentIds::find(first.id, back));
    QCOMPARE(back.total, past);
    QCOMPARE(back.sent.toString(Qt::ISODate), first.sent.toString(Qt::ISODate));
    QVERIFY(FiscalDocumentIds::find(second.id, back));
    QCOMPARE(back.total, largest);
    QVERIFY(!FiscalDocumentIds::hasDamage());
    FiscalDocumentIds::finish(first.id);
    FiscalDocumentIds::finish(second.id);
    QVERIFY(!QFile::exists(file));
}

void TestLedgerlyLostAnswer::answerOfAnotherDocument_data()
{
    // The receipt's own answer is another document, or the receipt's answer is lost and, the
    // receipt changed, the look-up of the first answers another one's copy.
    QTest::addColumn<bool>("lookUp");
    QTest::newRow("receipt answered") << false;
    QTest::newRow("look-up answered") << true;
}

// A scripted daemon answers success with an earlier sale (another external id, another total):
// refused with the message, nothing shown as paid, the receipt and its id kept, nothing more
// sent under it; the look-up that answers the other sale's copy leaves the cashier the choice.
void TestLedgerlyLostAnswer::answerOfAnotherDocument()
{
    QFETCH(bool, lookUp);
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .remove(QLatin1Char(','))
                            .replace(QLatin1Char(' '), '-');
    // The earlier sale, made on the real daemon; its copy, and its document as a receipt's
    // answer, are the answers the fake gives.
    EarlierSale earlier;
    earlierSale(QStringLiteral("123.45"), earlier);
    if (QTest::currentTestFailed())
        return;
    const quint32 other = earlier.number;
    const QByteArray soldBody = QJsonDocument(earlier.sold).toJson(QJsonDocument::Compact);

    FakeDaemon fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.setAnswer("GET", QStringLiteral("/api350/v1/cashboxstatus.json"), 200, earlier.status);
    fake.setAnswer("GET", QStringLiteral("/api350/v1/doccopy.json"), 200, earlier.copy);
    // The first receipt: answered with the earlier sale, or its answer lost (the register's
    // link lost: the outcome unknown).
    fake.setAnswer(
        "POST", QStringLiteral("/api350/v1/receipt.json"), 200,
        lookUp ? QByteArray(R"({"result":509,"uid":"u","descr":"Нет связи с ККТ","data":{}})")
               : soldBody);
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fake.port());
    const auto restore =
        qScopeGuard([this]() { clienttest::setAddress(QStringLiteral("127.0.0.1"), fx().port()); });
    const auto receipts = [&fake]() { return receiptsSent(fake); };

    ReceiptScreen screen(false);
    screen.widget.resize(1024, 768);
    screen.chooseTax(0);
    QVERIFY(screen.addBread(QStringLiteral("77.77")));
    ModalAnswerer first;
    first.press(QMessageBox::Yes);
    first.run(grabAndOk(tag + QStringLiteral("-first")));
    QVERIFY(screen.closeWith("tbPayByCash", first));
    QVERIFY(screen.idle());
    QCOMPARE(receipts(), 1);
    QCOMPARE(first.boxes().size(), 2);
    if (!lookUp)
        QCOMPARE(first.boxes().at(1).text, mismatch(other, QStringLiteral("123.45")));
    QVERIFY(screen.documents.isEmpty());
    QCOMPARE(screen.model->rowCount(), 1);
    QCOMPARE(FiscalDocumentIds::kept().size(), 1);
    const QString id = FiscalDocumentIds::kept().first().id;

    // Paid again (changed for the look-up): the first is looked up under its id, whose copy is
    // another sale's: not learnt, so the cashier is asked, naming the first; stopped, no
    // receipt is sent and the id stays kept.
    if (lookUp)
        QVERIFY(screen.addBread(QStringLiteral("10")));
    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    again.run(grabAndPress(tag + QStringLiteral("-not-learnt"), QMessageBox::No));
    QVERIFY(screen.closeWith("tbPayByCash", again));
    QVERIFY(screen.idle());
    QVERIFY(ledgerlytest::shot(&screen.widget, tag + QStringLiteral("-kept")));
    QCOMPARE(again.boxes().size(), 2);
    QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
    const QString text = again.boxes().at(1).text;
    QVERIFY2(text.startsWith(QStringLiteral("Не удалось узнать, чем закончилась прошлая попытка: "
                                            "кассовый чек на сумму 77.77 в ")),
             qPrintable(text));
    QVERIFY2(
        text.endsWith(QStringLiteral(" (в ответе другой документ: ФД № %1 на сумму 123.45). Ее "
                                     "результат будет выяснен позже. Пробить новый документ?")
                          .arg(other)),
        qPrintable(text));
    QCOMPARE(again.boxes().at(1).buttons, QStringList({QStringLiteral("Пробить новым документом"),
                                                       QStringLiteral("Остановить")}));
    QCOMPARE(receipts(), 1);
    QVERIFY(screen.documents.isEmpty());
    QCOMPARE(screen.model->rowCount(), lookUp ? 2 : 1);
    QCOMPARE(FiscalDocumentIds::kept().size(), 1);
    QCOMPARE(FiscalDocumentIds::kept().first().id, id);
    QVERIFY(FiscalDocumentIds::kept().first().refused);
    const QList<FakeDaemon::Request> requests = fake.requests();
    QVERIFY(std::any_of(requests.cbegin(), requests.cend(), [&id](const FakeDaemon::Request &r) {
        return r.path.endsWith(QLatin1String("/doccopy.json")) && r.query.contains(id)
               && r.query.contains(QLatin1String("silent=1"));
    }));
    // The fake's daemon is gone with the test: its kept id with it.
    FiscalDocumentIds::finish(id);
}

// The answer of a receipt lost and its look-up not answered either: paid again, the same receipt
// goes under its id, and the daemon answers with the document made the first time. The screen
// says it was made and not signed again, and the same sale after it is asked about.
void TestLedgerlyLostAnswer::repeatAnsweredWithFirst()
{
    EarlierSale earlier;
    earlierSale(QStringLiteral("77.77"), earlier);
    if (QTest::currentTestFailed())
        return;
    const quint32 number = earlier.number;
    QJsonObject sold = earlier.sold;
    const QByteArray lost(R"({"result":509,"uid":"u","descr":"Нет связи с ККТ","data":{}})");

    FakeDaemon fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.setAnswer("GET", QStringLiteral("/api350/v1/cashboxstatus.json"), 200, earlier.status);
    fake.setAnswer("GET", QStringLiteral("/api350/v1/doccopy.json"), 200, lost);
    fake.setAnswer("POST", QStringLiteral("/api350/v1/receipt.json"), 200, lost);
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fake.port());
    const auto restore =
        qScopeGuard([this]() { clienttest::setAddress(QStringLiteral("127.0.0.1"), fx().port()); });
    const auto receipts = [&fake]() { return receiptsSent(fake); };

    ReceiptScreen screen(false);
    screen.chooseTax(0);
    QVERIFY(screen.addBread(QStringLiteral("77.77")));
    ModalAnswerer first;
    first.press(QMessageBox::Yes);
    first.run(grabAndOk(QStringLiteral("repeat-first-unknown")));
    QVERIFY(screen.closeWith("tbPayByCash", first));
    QVERIFY(screen.idle());
    QCOMPARE(receipts(), 1);
    QVERIFY(screen.documents.isEmpty());
    QCOMPARE(FiscalDocumentIds::kept().size(), 1);
    const QString id = FiscalDocumentIds::kept().first().id;
    const auto finish = qScopeGuard([&id]() { FiscalDocumentIds::finish(id); });

    // The repeat's answer: the document made under the id the first time.
    QJsonObject data = sold.value(QStringLiteral("data")).toObject();
    data.insert(QStringLiteral("externalId"), id);
    sold.insert(QStringLiteral("data"), data);
    fake.setAnswer("POST", QStringLiteral("/api350/v1/receipt.json"), 200,
                   QJsonDocument(sold).toJson(QJsonDocument::Compact));
    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    again.run(grabAndOk(QStringLiteral("repeat-first-told")));
    screen.click("tbPayByCash");
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QCOMPARE(receipts(), 2);
    QCOMPARE(again.boxes().size(), 2);
    QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
    QCOMPARE(again.boxes().at(1).text,
             QStringLiteral("Чек уже был пробит: ФД № %1 на сумму 77.77. Повторно не пробит.")
                 .arg(number));
    QCOMPARE(screen.documents.first().value(QStringLiteral("docNumber")).toUInt(), number);
    QVERIFY(FiscalDocumentIds::kept().isEmpty());

    // The same sale on a new screen: asked about, not sent when the cashier says not to.
    ReceiptScreen next(false);
    next.chooseTax(0);
    QVERIFY(next.addBread(QStringLiteral("77.77")));
    ModalAnswerer same;
    same.press(QMessageBox::Yes);
    same.run(grabAndPress(QStringLiteral("repeat-first-same"), QMessageBox::No));
    QVERIFY(next.closeWith("tbPayByCash", same));
    QVERIFY(next.idle());
    QCOMPARE(same.boxes().size(), 2);
    const QString text = same.boxes().at(1).text;
    QVERIFY2(text.startsWith(QStringLiteral("Такой же чек уже пробит: ФД № %1 в ").arg(number)),
             qPrintable(text));
    QVERIFY(next.documents.isEmpty());
    QCOMPARE(receipts(), 2);
}

// A shift's close signed and its answer lost; closed again once the daemon is back: the look-up
// finds the first close, the cashier is told, the close is handed on as done, and nothing is
// signed again. The same rule as for receipts.
void TestLedgerlyLostAnswer::shiftCloseAgain()
{
    const auto reopen = qScopeGuard([this]() {
        (void)fx().restartIfDown();
        if (!CashboxStatusWrapper::status().cycleIsOpen())
            QVERIFY2(daemon_.openCycle(), qPrintable(daemon_.error()));
        drawer();
    });
    const quint32 before = lastDocument();
    ReportsCoreHandler handler(nullptr);
    QSignalSpy errors(&handler, &ReportsCoreHandler::error);
    QSignalSpy told(&handler, &ReportsCoreHandler::earlierDocumentMade);
    QSignalSpy closed(&handler, &ReportsCoreHandler::cycleClosed);
    QSignalSpy created(&handler, &ReportsCoreHandler::documentCreated);
    ModalAnswerer none;
    QVERIFY(killedBeforeAnswer(
        CYCLE_CLOSE, [&handler]() { handler.closeCycleSilent(QVariantMap(), false); }, none,
        false));
    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, WAIT_MS);
    QCOMPARE(errors.first().value(0).toString(), UNKNOWN);
    QVERIFY(closed.isEmpty());
    QCOMPARE(lastDocument(), before + 1);
    QCOMPARE(FiscalDocumentIds::keptOf(CoreApiConst::OpCloseCycle).size(), 1);
    QVERIFY(restartDaemon());

    handler.closeCycleSilent(QVariantMap(), false);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, WAIT_MS);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(told.size(), 1);
    QCOMPARE(
        told.first().value(0).toString(),
        QStringLiteral("Смена уже была закрыта: ФД № %1. Повторно не закрыта.").arg(before + 1));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().value(0).toMap().value(QStringLiteral("docNumber")).toUInt(),
             before + 1);
    QCOMPARE(lastDocument(), before + 1);
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
}

// The cash dialog opened by the menu: the focus in the amount, the preset selected; 300 typed
// and Enter make a cash in of 300.00. Emptied, the field makes nothing.
void TestLedgerlyLostAnswer::cashDialogTyped()
{
    const qint64 drawerBefore = drawer();
    QVERIFY(drawerBefore > 0);
    std::unique_ptr<LedgerlyMainWindow> window = openWindow();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isEnabled(), WAIT_MS);
    auto *action = window->findChild<QAction *>(QStringLiteral("actionCashOps"));
    QVERIFY(action && action->isEnabled());

    ModalAnswerer answerer;
    QString focused;
    QString selected;
    answerer.runOn<CashOpsDialog>([&focused, &selected](CashOpsDialog *dialog) {
        LEDGERLY_HAS_CHILDREN(QDoubleSpinBox, dialog, {"dsbCash"});
        auto *amount = ledgerlytest::child<QDoubleSpinBox>(dialog, "dsbCash");
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QWidget *focus = QApplication::focusWidget();
        focused = focus && (focus == amount || amount->isAncestorOf(focus))
                      ? QStringLiteral("amount")
                      : ledgerlytest::describeWindow(focus);
        if (auto *edit = amount->findChild<QLineEdit *>())
            selected = edit->selectedText();
        dialog->resize(dialog->sizeHint().expandedTo(QSize(400, 300)));
        QVERIFY(ledgerlytest::shot(dialog, QStringLiteral("cash-dialog-opened")));
        // As a cashier types: each key to the window's focus.
        ledgerlytest::typeText(dialog->windowHandle(), QStringLiteral("300"));
        QVERIFY(ledgerlytest::shot(dialog, QStringLiteral("cash-dialog-typed")));
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    });
    answerer.run(grabAndOk(QStringLiteral("cash-dialog-unexpected")));
    action->trigger();
    QVERIFY(answerer.pending() <= 1);
    QCOMPARE(focused, QStringLiteral("amount"));
    QCOMPARE(selected, QLocale().toString(double(drawerBefore) / 100, 'f', 2));
    QVERIFY(answerer.boxes().isEmpty());
    QCOMPARE(drawer(), drawerBefore + 30000);

    // The field emptied: neither Enter nor the buttons make anything.
    const int introductions = int(CashboxStatusWrapper::status().cash().totalIntroductions());
    CashOpsDialog dialog(window.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *amount = ledgerlytest::child<QDoubleSpinBox>(&dialog, "dsbCash");
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Backspace);
    QCOMPARE(amount->cleanText(), QString());
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    QVERIFY(!ledgerlytest::child<QPushButton>(&dialog, "pbIntroduction")->isEnabled());
    QVERIFY(!ledgerlytest::child<QPushButton>(&dialog, "pbPayout")->isEnabled());
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cash-dialog-empty")));
    QVERIFY(dialog.isVisible());
    dialog.reject();
    QCOMPARE(drawer(), drawerBefore + 30000);
    QCOMPARE(int(CashboxStatusWrapper::status().cash().totalIntroductions()), introductions);
}

QTEST_MAIN(TestLedgerlyLostAnswer)
#include "tst_ledgerlylostanswer.moc"
