// The cashier program after a lost answer, against the real daemon on the emulator: the
// register makes the document and holds its reply, the daemon is killed before it answers, and
// the program shows the unknown result. With the daemon started again, the same document paid
// again is answered with the first (one document, counted once in the drawer), also after the
// program was closed and started again; a changed one is signed only after the cashier, told of
// the first, chose to. Answers of another document (from a scripted daemon) are refused. The
// cash dialog takes only the sum typed and reads the drawer from the daemon. Offscreen, driven
// by QTest, each box and window grabbed.

#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"
#include "handlers/fiscaldocumentids.h"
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
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>

#include <memory>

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
    void restartPaidAgain();
    void answerOfAnotherDocument_data();
    void answerOfAnotherDocument();
    void cashDialogTyped();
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
    // Told that the first was made, the cashier stops: nothing more is signed.
    QTest::addColumn<bool>("stop");
    QTest::newRow("receipt") << false << false << false << false;
    QTest::newRow("correction") << true << false << false << false;
    QTest::newRow("receipt changed") << false << true << false << false;
    QTest::newRow("receipt changed, stopped") << false << true << false << true;
    QTest::newRow("correction changed, stopped") << true << true << false << true;
    QTest::newRow("receipt changed while down") << false << true << true << false;
}

// The close signed and its answer lost; paid again, unchanged: the first document, once; changed:
// the first reported with the question, nothing signed until the cashier chose, then the changed
// one signed once, or nothing when the cashier stops; changed while the first cannot be learnt:
// nothing sent.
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
        QCOMPARE(again.boxes().at(1).buttons,
                 QStringList(
                     {QStringLiteral("Пробить новым документом"), QStringLiteral("Остановить")}));
        // Nothing signed: the receipt stays on the screen, unpaid, to be changed or cleared.
        QCOMPARE(signedBeforeChoice, before + 1);
        QCOMPARE(lastDocument(), before + 1);
        QVERIFY(screen.documents.isEmpty());
        QCOMPARE(screen.model->rowCount(), 2);
        QCOMPARE(archivedAfter(before).size(), 1);
        QCOMPARE(drawer(), drawerBefore + 10000);
        return;
    }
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
    // The first reported with its number and sum, nothing signed before the cashier chose,
    // then the changed receipt signed once, under an id of its own.
    QCOMPARE(again.boxes().size(), 2);
    QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
    QCOMPARE(again.boxes().at(1).text,
             QStringLiteral("Чек прошлой попытки пробит: ФД № %1 на сумму 100.00. Пробить "
                            "измененный чек отдельным документом?")
                 .arg(before + 1));
    QCOMPARE(signedBeforeChoice, before + 1);
    QCOMPARE(number, before + 2);
    QCOMPARE(lastDocument(), before + 2);
    QCOMPARE(archived.size(), 2);
    QVERIFY(archived.at(0).value(1).toString() != archived.at(1).value(1).toString());
    QCOMPARE(drawer(), drawerBefore + 10000 + 30000);
}

// A cash in counted and its answer lost; a new dialog, opened on the status of before, shows the
// drawer the daemon answers; made again with the same sum: answered as made, counted once.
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
    again.run(grabAndOk(QStringLiteral("cash-in-unexpected")));
    introduce(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    QVERIFY(again.boxes().isEmpty());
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

// The answer of a receipt lost; the program closed (asked once, "Не закрывать" keeps it, then
// closed) and started again: the log-in learns the kept document and tells the cashier, who
// sees it in the last-document dock; the same receipt paid again is answered with it: one
// document, counted once.
void TestLedgerlyLostAnswer::restartPaidAgain()
{
    const quint32 before = lastDocument();
    const qint64 drawerBefore = drawer();
    std::unique_ptr<LedgerlyMainWindow> window = openWindow();
    QVERIFY(window);
    QVERIFY(window->isEnabled());
    const QString file = FiscalDocumentIds::filePath();
    QVERIFY(!QFile::exists(file));
    {
        ReceiptScreen screen(false);
        screen.widget.resize(1024, 768);
        screen.widget.resize(1024, 768);
        screen.chooseTax(0);
        QVERIFY(screen.addBread(QStringLiteral("100")));
        ModalAnswerer lost;
        lost.press(QMessageBox::Yes);
        lost.run(grabAndOk(QStringLiteral("restart-unknown")));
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
        closing.run(grabAndPress(QStringLiteral("restart-close-asked"), QMessageBox::No));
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
    const auto told = [&shownDuringLearning](ModalAnswerer &answerer) {
        answerer.run([&shownDuringLearning](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY2(box, qPrintable(ledgerlytest::describeWindow(w)));
            // Nothing can be sent while the window learns.
            if (auto *main = qobject_cast<LedgerlyMainWindow *>(box->parentWidget()))
                shownDuringLearning =
                    main->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
            QVERIFY(ledgerlytest::shot(box, QStringLiteral("restart-told")));
            QVERIFY(ledgerlytest::clickButton(box, QMessageBox::Ok));
        });
    };
    window = openWindow(told);
    QVERIFY(window);
    QVERIFY(windowAnswerer_->waitDone(WAIT_MS));
    const QList<ledgerlytest::BoxRecord> toldBoxes = windowAnswerer_->boxes();
    QCOMPARE(toldBoxes.size(), 1);
    QCOMPARE(toldBoxes.first().title, QStringLiteral("Результат прошлой операции"));
    QCOMPARE(toldBoxes.first().text,
             QStringLiteral("Документ, результат которого был неизвестен, пробит: Кассовый чек, ФД "
                            "№ %1 на сумму 100.00.")
                 .arg(before + 1));
    QCOMPARE(shownDuringLearning, QStringLiteral("disabled"));
    QTRY_VERIFY_WITH_TIMEOUT(window->isEnabled(), WAIT_MS);
    auto *dock = window->findChild<QDockWidget *>(QStringLiteral("dwLastTicket"));
    QVERIFY(dock && dock->isVisible());
    auto *ticket = window->findChild<LastTicketWidget *>();
    QVERIFY(ticket);
    const auto shows = [ticket, before]() {
        for (const QTextEdit *view : ticket->findChildren<QTextEdit *>()) {
            if (ledgerlytest::pageText(view->document()).contains(QStringLiteral("Хлеб")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shows(), WAIT_MS);
    QVERIFY(ledgerlytest::shot(window.get(), QStringLiteral("restart-window")));
    // Learnt as made: nothing left to ask on closing.
    QVERIFY(FiscalDocumentIds::kept().isEmpty());
    QVERIFY(!QFile::exists(file));

    ReceiptScreen screen(false);
    screen.widget.resize(1024, 768);
    screen.chooseTax(0);
    QVERIFY(screen.addBread(QStringLiteral("100")));
    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    again.run(grabAndOk(QStringLiteral("restart-unexpected")));
    screen.click("tbPayByCash");
    QTRY_COMPARE_WITH_TIMEOUT(screen.documents.size(), 1, WAIT_MS);
    QVERIFY(screen.idle());
    QCOMPARE(again.boxes().size(), 1);
    QCOMPARE(screen.documents.first().value(QStringLiteral("docNumber")).toUInt(), before + 1);
    QCOMPARE(lastDocument(), before + 1);
    QCOMPARE(archivedAfter(before).size(), 1);
    QCOMPARE(drawer(), drawerBefore + 10000);
    {
        ModalAnswerer closing;
        QVERIFY(window->close());
        QVERIFY(closing.boxes().isEmpty());
    }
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
// sent under it.
void TestLedgerlyLostAnswer::answerOfAnotherDocument()
{
    QFETCH(bool, lookUp);
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .remove(QLatin1Char(','))
                            .replace(QLatin1Char(' '), '-');
    // The earlier sale, made on the real daemon; its copy, and its document as a receipt's
    // answer, are the answers the fake gives.
    quint32 other = 0;
    QByteArray copy;
    {
        ReceiptScreen sale(false);
        sale.chooseTax(0);
        QVERIFY(sale.addBread(QStringLiteral("123.45")));
        ModalAnswerer paid;
        paid.press(QMessageBox::Yes);
        sale.click("tbPayByCash");
        QTRY_COMPARE_WITH_TIMEOUT(sale.documents.size(), 1, WAIT_MS);
        QVERIFY(sale.idle());
        other = sale.documents.first().value(QStringLiteral("docNumber")).toUInt();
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
    QJsonObject sold = QJsonDocument::fromJson(copy).object();
    const QJsonObject copyData = sold.value(QStringLiteral("data")).toObject();
    const QString documentKey = QStringLiteral("document");
    const QJsonValue document = copyData.contains(documentKey) ? copyData.value(documentKey)
                                : sold.contains(documentKey)   ? sold.value(documentKey)
                                                               : QJsonValue(copyData);
    sold.remove(documentKey);
    sold.insert(QStringLiteral("data"), document);
    QVERIFY2(document.toObject().contains(QStringLiteral("docNumber")), copy.constData());
    const QByteArray soldBody = QJsonDocument(sold).toJson(QJsonDocument::Compact);
    // In the raw form, as the program asks for them.
    const DaemonFixture::Reply status = fx().get("/api350/v1/cashboxstatus.json?raw=1", {}, false);
    QCOMPARE(status.status, 200);

    FakeDaemon fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    fake.setAnswer("GET", QStringLiteral("/api350/v1/cashboxstatus.json"), 200, status.body);
    fake.setAnswer("GET", QStringLiteral("/api350/v1/doccopy.json"), 200, copy);
    // The first receipt: answered with the earlier sale, or its answer lost (the register's
    // link lost: the outcome unknown).
    fake.setAnswer(
        "POST", QStringLiteral("/api350/v1/receipt.json"), 200,
        lookUp ? QByteArray(R"({"result":509,"uid":"u","descr":"Нет связи с ККТ","data":{}})")
               : soldBody);
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fake.port());
    const auto restore =
        qScopeGuard([this]() { clienttest::setAddress(QStringLiteral("127.0.0.1"), fx().port()); });
    const auto receipts = [&fake]() {
        int count = 0;
        for (const FakeDaemon::Request &request : fake.requests())
            count += request.path.endsWith(QLatin1String("/receipt.json")) ? 1 : 0;
        return count;
    };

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
    // another sale's: refused, and no receipt is sent.
    if (lookUp)
        QVERIFY(screen.addBread(QStringLiteral("10")));
    ModalAnswerer again;
    again.press(QMessageBox::Yes);
    again.run(grabAndOk(tag + QStringLiteral("-refused")));
    QVERIFY(screen.closeWith("tbPayByCash", again));
    QVERIFY(screen.idle());
    QVERIFY(ledgerlytest::shot(&screen.widget, tag + QStringLiteral("-kept")));
    QCOMPARE(again.boxes().size(), 2);
    QCOMPARE(again.boxes().at(1).title, RECEIPT_TITLE);
    QCOMPARE(again.boxes().at(1).text, mismatch(other, QStringLiteral("123.45")));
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
    FiscalDocumentIds::forget(CoreApiConst::OpReceipt);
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
