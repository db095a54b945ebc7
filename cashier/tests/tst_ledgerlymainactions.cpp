// The main window's actions against the real daemon (the cashier daemon fixture, registered
// with its shift open, su logged in through the login dialog): one receipt screen at a time in
// the MDI area, a busy screen kept open, the documents in the last-document dock, and the
// dialogs the actions open modally on the window; offscreen, driven by QTest, grabbed.

#include "client/tests/support/clienttestsupport.h"
#include "models/receiptmodel.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/processedlines.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "utils/runtimeuisettings.h"
#include "widgets/ledgerlymainwindow.h"
#include "widgets/logindialog.h"
#include "widgets/receiptwidget.h"
#include "wrappers/sessionwrapper.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <memory>

namespace {

using ledgerlytest::chooseRow;
using ledgerlytest::typeNumber;

using ledgerlytest::CashierDaemon;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::processedCount;

constexpr int WAIT_MS = 60000;
constexpr int RECEIPT = 8214;
constexpr int CORRECTION = 8215;

// Closes a dialog that may refuse while it loads: rejected until it is gone.
void closeDialog(QWidget *window)
{
    QPointer<QWidget> dialog(window);
    // A dialog that stays keeps the action's slot from returning, and the test fails there.
    (void)QTest::qWaitFor(
        [&dialog]() {
            if (dialog && dialog->isVisible())
                QMetaObject::invokeMethod(dialog, "reject");
            return !dialog || !dialog->isVisible();
        },
        WAIT_MS);
}

// What the step saw of the modal dialog an action opened.
struct Opened
{
    QString className;
    QString title;
    bool modal = false;
    QWidget *parent = nullptr;
};

} // namespace

class TestLedgerlyMainActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void receiptScreen();
    void documentInDock();
    void busyScreenStays();
    void correctionReplacesReceipt();
    void dialogActions_data();
    void dialogActions();
    void dialogDocumentInDock();
    void statisticsReportInView();
    void showDocks();
    void noSecret();

    void cleanupTestCase();

private:
    QMdiArea *mdi() const { return window_->findChild<QMdiArea *>(QStringLiteral("mdiArea")); }
    QDockWidget *dock(const char *name) const
    {
        return window_->findChild<QDockWidget *>(QLatin1String(name));
    }
    QString lastTicketText() const
    {
        // Read whole: a value too wide for the dock shows elided, whole in its tooltip.
        return ledgerlytest::pageText(
            dock("dwLastTicket")->findChild<QTextBrowser *>()->document());
    }
    void trigger(const char *action) const
    {
        window_->findChild<QAction *>(QLatin1String(action))->trigger();
    }
    QList<ReceiptWidget *> screens() const
    {
        QList<ReceiptWidget *> out;
        for (QMdiSubWindow *sub : mdi()->subWindowList()) {
            if (auto *screen = qobject_cast<ReceiptWidget *>(sub->widget()))
                out << screen;
        }
        return out;
    }
    ReceiptWidget *activeScreen() const
    {
        QMdiSubWindow *sub = mdi()->activeSubWindow();
        return sub ? qobject_cast<ReceiptWidget *>(sub->widget()) : nullptr;
    }
    // The one screen left once closed sub-windows are gone.
    bool oneScreen() const
    {
        return QTest::qWaitFor([this]() { return screens().size() == 1; }, WAIT_MS);
    }
    // "Хлеб" at 100 through the position dialog, the first tax system chosen.
    bool addBread(ReceiptWidget *screen) const
    {
        screen->findChild<QComboBox *>(QStringLiteral("cbTax"))->setCurrentIndex(0);
        ModalAnswerer answerer;
        answerer.run([](QWidget *dialog) {
            LEDGERLY_HAS_CHILDREN(QComboBox, dialog, {"cbType", "cbVat"});
            LEDGERLY_HAS_CHILDREN(QLineEdit, dialog, {"leName"});
            LEDGERLY_HAS_CHILDREN(QDoubleSpinBox, dialog, {"dsbPrice"});
            LEDGERLY_HAS_CHILDREN(QPushButton, dialog, {"pbSave"});
            chooseRow(dialog->findChild<QComboBox *>(QStringLiteral("cbType")), 0);
            ledgerlytest::typeText(dialog->findChild<QLineEdit *>(QStringLiteral("leName")),
                                   QStringLiteral("Хлеб"));
            chooseRow(dialog->findChild<QComboBox *>(QStringLiteral("cbVat")), 0);
            typeNumber(dialog->findChild<QDoubleSpinBox *>(QStringLiteral("dsbPrice")),
                       QStringLiteral("100"));
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbSave")),
                              Qt::LeftButton);
        });
        QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("tbAddOperation")),
                          Qt::LeftButton);
        return answerer.waitDone(WAIT_MS) && screen->findChild<ReceiptModel *>()->rowCount() == 1;
    }
    bool payByCash(ReceiptWidget *screen) const
    {
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Yes);
        QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("tbPayByCash")),
                          Qt::LeftButton);
        return answerer.waitDone(WAIT_MS);
    }
    // Runs the slot of the action with a step on the dialog it opens.
    Opened openWith(const char *slot, const std::function<void(QWidget *)> &step = {})
    {
        Opened opened;
        ModalAnswerer answerer;
        answerer.run([&opened, step](QWidget *dialog) {
            opened.className = QString::fromLatin1(dialog->metaObject()->className());
            opened.title = dialog->windowTitle();
            opened.modal = dialog->isModal();
            opened.parent = dialog->parentWidget();
            if (step)
                step(dialog);
            closeDialog(dialog);
        });
        QMetaObject::invokeMethod(window_.get(), slot);
        answerer.waitDone(WAIT_MS);
        return opened;
    }

    CashierDaemon daemon_;
    std::unique_ptr<LedgerlyMainWindow> window_;
};

void TestLedgerlyMainActions::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    RuntimeUiSettings(nullptr).setValue(QStringLiteral("UI_RUNTIME"), QStringLiteral("lastTaxSys"),
                                        0);
    QVERIFY2(daemon_.start(), qPrintable(daemon_.error()));
    QVERIFY2(daemon_.registrate(), qPrintable(daemon_.error()));
    QVERIFY2(daemon_.openCycle(), qPrintable(daemon_.error()));

    // The window's constructor runs the login: su is chosen once the daemon's list is in.
    const QString login = daemon_.fx().suLogin();
    const QString password = daemon_.fx().suPassword();
    ModalAnswerer answerer;
    answerer.runOn<LoginDialog>([login, password](LoginDialog *dialog) {
        LEDGERLY_HAS_CHILDREN(QComboBox, dialog, {"cbCashier"});
        LEDGERLY_HAS_CHILDREN(QLineEdit, dialog, {"lePassword"});
        LEDGERLY_HAS_CHILDREN(QPushButton, dialog, {"pbLogin"});
        auto *cashiers = dialog->findChild<QComboBox *>(QStringLiteral("cbCashier"));
        // A login that never shows fails the log-in checked after the step.
        (void)QTest::qWaitFor(
            [cashiers, login]() {
                for (int i = 0; i < cashiers->count(); ++i) {
                    if (cashiers->itemData(i).toMap().value(QStringLiteral("login")) == login) {
                        cashiers->setCurrentIndex(i);
                        return true;
                    }
                }
                return false;
            },
            WAIT_MS);
        ledgerlytest::typeText(dialog->findChild<QLineEdit *>(QStringLiteral("lePassword")),
                               password);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pbLogin")),
                          Qt::LeftButton);
    });
    window_ = std::make_unique<LedgerlyMainWindow>();
    QVERIFY(answerer.waitDone(WAIT_MS));
    QVERIFY(SessionWrapper::cashier().isValid());
    // A full-HD screen: the receipt screen whole between the two docks.
    window_->resize(1920, 1080);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestLedgerlyMainActions::init()
{
    daemon_.fx().clearEmulatorFaults();
    QLocale::setDefault(QLocale::c());
}

void TestLedgerlyMainActions::cleanupTestCase()
{
    window_.reset();
    SessionWrapper::setCashier(Cashier());
    LoggerManager::releaseLog();
}

// "Чек" opens one sub-window "Чек" on a fresh receipt; "Чек" again only activates it.
void TestLedgerlyMainActions::receiptScreen()
{
    trigger("actionReceipt");
    QVERIFY(oneScreen());
    ReceiptWidget *screen = screens().first();
    QCOMPARE(mdi()->subWindowList().size(), 1);
    QCOMPARE(mdi()->subWindowList().first()->windowTitle(), QStringLiteral("Чек"));
    QVERIFY(!screen->isCorrection());
    QCOMPARE(screen->findChild<ReceiptModel *>()->receiptType(), ReceiptModel::Debit);
    QCOMPARE(screen->findChild<QComboBox *>(QStringLiteral("cbReceiptType"))->currentText(),
             QStringLiteral("Приход"));
    QCOMPARE(screen->findChild<QLineEdit *>(QStringLiteral("leCashier"))->text(),
             QStringLiteral("СИС. АДМИН"));
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("leAmount"))->text(),
             QStringLiteral("0.00"));
    QVERIFY(
        !screen->findChild<QGroupBox *>(QStringLiteral("gbCorrectionReason"))->isVisibleTo(screen));

    mdi()->subWindowList().first()->showMaximized();
    QVERIFY(addBread(screen));
    auto *tabs = screen->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("window-receipt-tab%1").arg(tab)));
    }
    tabs->setCurrentIndex(0);

    trigger("actionReceipt");
    QVERIFY(oneScreen());
    QCOMPARE(screens().first(), screen);
    QCOMPARE(activeScreen(), screen);
}

// A receipt made on the screen shows in the last-document dock, which comes back if it was
// closed; the screen starts again empty.
void TestLedgerlyMainActions::documentInDock()
{
    trigger("actionReceipt");
    QVERIFY(oneScreen());
    ReceiptWidget *screen = screens().first();
    if (screen->findChild<ReceiptModel *>()->rowCount() == 0)
        QVERIFY(addBread(screen));
    dock("dwLastTicket")->close();
    QVERIFY(!dock("dwLastTicket")->isVisible());
    const int before = processedCount(daemon_.fx().daemonLog(), RECEIPT, 0);
    QVERIFY(payByCash(screen));
    QTRY_VERIFY_WITH_TIMEOUT(dock("dwLastTicket")->isVisible(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(screen->isEnabled(), WAIT_MS);
    QCOMPARE(processedCount(daemon_.fx().daemonLog(), RECEIPT, 0), before + 1);
    QVERIFY2(lastTicketText().contains(QStringLiteral("Хлеб")), qPrintable(lastTicketText()));
    QCOMPARE(screen->findChild<ReceiptModel *>()->rowCount(), 0);
    QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("window-last-document")));
}

// While its receipt is on its way the screen stays: closing its sub-window and "Чек
// коррекции" leave it open, active and disabled; the document then reaches the dock.
void TestLedgerlyMainActions::busyScreenStays()
{
    trigger("actionReceipt");
    QVERIFY(oneScreen());
    ReceiptWidget *screen = screens().first();
    QVERIFY(addBread(screen));
    QVERIFY(daemon_.fx().addEmulatorFault(QStringLiteral("first-byte-delay=3000@0x16")));
    const QString before = lastTicketText();
    QVERIFY(payByCash(screen));
    QVERIFY(!screen->isEnabled());
    mdi()->subWindowList().first()->close();
    trigger("actionCorrection");
    QTest::qWait(200);
    QCOMPARE(screens().size(), 1);
    QCOMPARE(screens().first(), screen);
    QCOMPARE(activeScreen(), screen);
    QVERIFY(!screen->isCorrection());
    QVERIFY(!screen->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(screen->isEnabled(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(lastTicketText() != before, WAIT_MS);
    QCOMPARE(screens().size(), 1);
}

// Idle, "Чек коррекции" closes the receipt screen and opens a correction screen, whose
// receipt reaches the daemon as a correction.
void TestLedgerlyMainActions::correctionReplacesReceipt()
{
    trigger("actionReceipt");
    QVERIFY(oneScreen());
    QPointer<ReceiptWidget> receipt = screens().first();
    trigger("actionCorrection");
    QTRY_VERIFY_WITH_TIMEOUT(receipt.isNull(), WAIT_MS);
    QVERIFY(oneScreen());
    ReceiptWidget *screen = screens().first();
    QVERIFY(screen->isCorrection());
    QCOMPARE(mdi()->subWindowList().first()->windowTitle(), QStringLiteral("Чек коррекции"));
    QVERIFY(
        screen->findChild<QGroupBox *>(QStringLiteral("gbCorrectionReason"))->isVisibleTo(screen));
    QVERIFY(addBread(screen));
    screen->findChild<QDateEdit *>(QStringLiteral("dteReasonDate"))->setDate(QDate(2026, 12, 1));
    ledgerlytest::typeText(screen->findChild<QLineEdit *>(QStringLiteral("leReasonDoc")),
                           QStringLiteral("12-34"));
    const int before = processedCount(daemon_.fx().daemonLog(), CORRECTION, 0);
    QVERIFY(payByCash(screen));
    QTRY_COMPARE_WITH_TIMEOUT(processedCount(daemon_.fx().daemonLog(), CORRECTION, 0), before + 1,
                              WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(screen->isEnabled(), WAIT_MS);

    // "Чек коррекции" again keeps it.
    trigger("actionCorrection");
    QVERIFY(oneScreen());
    QCOMPARE(screens().first(), screen);
}

void TestLedgerlyMainActions::dialogActions_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("title");
    const QList<std::tuple<const char *, const char *, QString>> rows = {
        {"on_actionCycleOpen_triggered", "CycleOpenDialog", QString()},
        {"on_actionCycleClose_triggered", "CycleCloseDialog", QString()},
        {"on_actionCalcReport_triggered", "CalcReportDialog", QString()},
        {"on_actionXReport_triggered", "StatisticsDialog", QStringLiteral("Статистика за смену?")},
        {"on_actionFsReport_triggered", "StatisticsDialog", QStringLiteral("Статистика по ФН")},
        {"on_actionArchiveDocs_triggered", "ReportsDialog", QString()},
        {"on_actionFiscalization_triggered", "FiscalizationDialog", QString()},
        {"on_actionCloseFs_triggered", "CloseFsDialog", QString()},
        {"on_actionOfdConfig_triggered", "OfdSettingsDialog", QString()},
        {"on_actionCleanMgm_triggered", "MgmClearingDialog", QString()},
        {"on_actionCashOps_triggered", "CashOpsDialog", QString()},
        {"on_actionCashiers_triggered", "CashiersDialog", QStringLiteral("Справочник кассиров")},
    };
    for (const auto &[slot, className, title] : rows)
        QTest::newRow(slot) << QByteArray(slot) << QString::fromLatin1(className) << title;
}

// Each action's dialog opens modally with the window as its parent.
void TestLedgerlyMainActions::dialogActions()
{
    QFETCH(QByteArray, slot);
    QFETCH(QString, className);
    QFETCH(QString, title);
    const Opened opened = openWith(slot.constData());
    QCOMPARE(opened.className, className);
    QVERIFY(opened.modal);
    QCOMPARE(opened.parent, window_.get());
    if (!title.isEmpty())
        QCOMPARE(opened.title, title);
    QVERIFY(!QApplication::activeModalWidget());
}

// The shift-open document a dialog reports goes to the dock, which comes back.
void TestLedgerlyMainActions::dialogDocumentInDock()
{
    QVERIFY2(daemon_.closeCycle(), qPrintable(daemon_.error()));
    // The shift opened again as the program's dialog does it, in the daemon's own form.
    const auto open = daemon_.fx().get("/api350/v1/cycleopen.json?raw=1");
    QCOMPARE(open.json().value(QStringLiteral("result")).toInt(-1), 0);
    const QVariantMap document =
        open.json().value(QStringLiteral("data")).toObject().toVariantMap();
    QVERIFY(!document.isEmpty());
    dock("dwLastTicket")->close();
    const QString before = lastTicketText();
    const Opened opened = openWith("on_actionCycleOpen_triggered", [document](QWidget *dialog) {
        QMetaObject::invokeMethod(dialog, "documentCreated", Q_ARG(QVariantMap, document));
    });
    QCOMPARE(opened.className, QStringLiteral("CycleOpenDialog"));
    QVERIFY(dock("dwLastTicket")->isVisible());
    QVERIFY(lastTicketText() != before);
    QVERIFY(!lastTicketText().isEmpty());
}

// A statistics report replaces the view and leaves a closed dock closed.
void TestLedgerlyMainActions::statisticsReportInView()
{
    dock("dwLastTicket")->close();
    const Opened opened = openWith("on_actionXReport_triggered", [](QWidget *dialog) {
        QMetaObject::invokeMethod(dialog, "htmlReportCreated",
                                  Q_ARG(QString, QStringLiteral("<p>Отчёт смены 7</p>")));
    });
    QCOMPARE(opened.className, QStringLiteral("StatisticsDialog"));
    QCOMPARE(lastTicketText(), QStringLiteral("Отчёт смены 7"));
    QVERIFY(!dock("dwLastTicket")->isVisible());
}

void TestLedgerlyMainActions::showDocks()
{
    for (const char *name : {"dwStatus", "dwLastTicket"})
        dock(name)->close();
    trigger("actionShowStatus");
    QVERIFY(dock("dwStatus")->isVisible());
    QVERIFY(!dock("dwLastTicket")->isVisible());
    trigger("actionShowLastTicket");
    QVERIFY(dock("dwLastTicket")->isVisible());
}

void TestLedgerlyMainActions::noSecret()
{
    QStringList logs = {ledgerlytest::readAll(ledgerlytest::programLogPath()),
                        daemon_.fx().daemonLog()};
    if (!daemon_.fx().daemonOutput().isEmpty())
        logs << daemon_.fx().daemonOutput();
    QCOMPARE(ledgerlytest::secretInLogs(logs, daemon_.fx().suPassword(), daemon_.fx().suPin()),
             QString());
}

QTEST_MAIN(TestLedgerlyMainActions)
#include "tst_ledgerlymainactions.moc"
