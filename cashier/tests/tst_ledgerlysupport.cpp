/*
 * Checks the test support itself: scripted answers drive a message box opened from inside another
 * modal dialog, and a started cashier daemon is registered, opens a shift and logs a user in. The
 * dialog test queues its answers before it blocks in exec(), so they are given from within the
 * running event loops. The daemon test reads the outcome from the daemon's last answer, the
 * session's current cashier and the emulator's state.
 */
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

// The helpers the window tests stand on: the answerer of modal windows, the shots and the
// cashier daemon with its fakes.
class TestLedgerlySupport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersNestedModals();
    void daemonRegistersAndOpensShift();
};

void TestLedgerlySupport::initTestCase()
{
    // Test mode moves the standard paths away from the user's real settings and data, so it has to
    // be on before a test asks for a path.
    QStandardPaths::setTestModeEnabled(true);
    ledgerlytest::useProgramNames();
}

// A dialog whose button runs a message box: the box is recorded and answered inside the
// dialog's own event loop, then the dialog is accepted.
void TestLedgerlySupport::answersNestedModals()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Окно"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *ask = new QPushButton(QStringLiteral("Спросить"), &dialog);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(ask);
    layout->addWidget(buttons);
    // The button box does not close a dialog by itself; without this connection the press of Ok
    // would leave exec() running.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    int answer = 0;
    QObject::connect(ask, &QPushButton::clicked, &dialog, [&] {
        answer =
            QMessageBox::question(&dialog, QStringLiteral("Вопрос"), QStringLiteral("Продолжить?"));
    });

    ledgerlytest::ModalAnswerer answerer;
    // The steps are queued in the order the windows need them. The click does not return until
    // question() does, so No has to be answered while this step is still on the stack, and Ok
    // comes last.
    answerer.runOn<QDialog>([](QDialog *w) {
        // An unnamed findChild looks at direct children first, so it finds the asking button and
        // not those nested in the button box.
        auto *ask = w->findChild<QPushButton *>();
        QVERIFY2(ask, qPrintable(ledgerlytest::describeWindow(w)));
        QTest::mouseClick(ask, Qt::LeftButton);
    });
    answerer.press(QMessageBox::No);
    answerer.press(QMessageBox::Ok);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(answerer.waitDone());
    QCOMPARE(answer, int(QMessageBox::No));
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().at(0).title, QStringLiteral("Вопрос"));
    QCOMPARE(answerer.boxes().at(0).text, QStringLiteral("Продолжить?"));
    // question() is called without a button set, so it shows its default pair, Yes and No.
    QCOMPARE(answerer.boxes().at(0).buttons.size(), 2);

    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("dialog")));
    QVERIFY(QFileInfo(ledgerlytest::shotPath(QStringLiteral("dialog"))).size() > 0);
    QVERIFY(ledgerlytest::shotPath(QStringLiteral("x"))
                .endsWith(QStringLiteral("/shots/tst_ledgerlysupport/x.png")));
}

void TestLedgerlySupport::daemonRegistersAndOpensShift()
{
    ledgerlytest::CashierDaemon daemon;
    ledgerlytest::CashierDaemon::Options options;
    options.cashiers << ledgerlytest::CashierDaemon::makeCashier(
        1, QStringLiteral("Иванова И.И."), QStringLiteral("iv1"), QStringLiteral("pw1"), 1111,
        Cashier::ALL_PERMISSIONS);
    options.debugStorage = true;
    QVERIFY2(daemon.start(options), qPrintable(daemon.error()));
    QString host;
    quint16 port = 0;
    // The program's connection settings must already point at the port the fixture took, or the
    // calls below would go elsewhere.
    CashboxConnectionCfg::current(host, port);
    QCOMPARE(host, QStringLiteral("127.0.0.1"));
    QCOMPARE(port, daemon.fx().port());

    QVERIFY2(daemon.registrate(0x100), qPrintable(daemon.error()));
    QVERIFY2(daemon.openCycle(), qPrintable(daemon.error()));
    // The shift is opened under the system administrator's name, not that of the cashier put in
    // the options.
    QCOMPARE(daemon.lastAnswer().value("document").toObject().value("cashier").toString(),
             QStringLiteral("СИС. АДМИН"));
    QVERIFY2(daemon.loginSu(), qPrintable(daemon.error()));
    QCOMPARE(SessionWrapper::cashier().id(), int(DaemonFixture::SU_ID));

    const QJsonObject state = daemon.fx().emulatorCommand(QJsonObject{{"cmd", "state"}});
    QVERIFY2(state.value("state").toObject().value("cycleOpen").toBool(),
             QJsonDocument(state).toJson().constData());
    // The session is static and outlives the daemon, so the logged-in cashier is cleared by hand.
    SessionWrapper::setCashier(Cashier());
}

QTEST_MAIN(TestLedgerlySupport)
#include "tst_ledgerlysupport.moc"
