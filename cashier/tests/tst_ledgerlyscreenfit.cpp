// Every dialog of the cashier program as it first shows on a small screen and on a scaled one:
// its frame within the screen's available area and its buttons in view. The screen is the
// platform's own: each row runs again in a child of this program on an offscreen screen of the
// row's size (and scale), and the child makes the checks.

#include "models/cashiersmodel.h"
#include "support/ledgerlytestsupport.h"
#include "support/shots.h"
#include "support/widgets.h"
#include "tests/harness/offscreenchild.h"
#include "tests/testsupport.h"
#include "utils/fixnumber.h"
#include "widgets/calcreportdialog.h"
#include "widgets/cashierdialog.h"
#include "widgets/cashiersdialog.h"
#include "widgets/cashopsdialog.h"
#include "widgets/closefsdialog.h"
#include "widgets/cycleclosedialog.h"
#include "widgets/cycleopendialog.h"
#include "widgets/fiscalizationdialog.h"
#include "widgets/industrypropertydialog.h"
#include "widgets/labelcheckflagsdialog.h"
#include "widgets/labledreceiptoperationdialog.h"
#include "widgets/logindialog.h"
#include "widgets/logsdialog.h"
#include "widgets/mgmclearingdialog.h"
#include "widgets/ofdsettingsdialog.h"
#include "widgets/paymentsdialog.h"
#include "widgets/receiptoperationdialog.h"
#include "widgets/reportsdialog.h"
#include "widgets/searchcashboxdialog.h"
#include "widgets/statisticsdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

constexpr int WAIT_MS = 60000;
const QByteArray CHILD_MARK = QByteArrayLiteral("LEDGERLY_TEST_SCREEN");

struct Dialog
{
    const char *name;
    std::function<QDialog *(QWidget *)> make;
};

// Every dialog the program opens, over a window of its own as the main window is.
QList<Dialog> dialogs(CashiersModel *cashiers)
{
    return {
        {"CalcReportDialog", [](QWidget *p) { return new CalcReportDialog(p); }},
        {"CashierDialog", [cashiers](QWidget *p) { return new CashierDialog(cashiers, p); }},
        {"CashiersDialog", [](QWidget *p) { return new CashiersDialog(p); }},
        {"CashOpsDialog", [](QWidget *p) { return new CashOpsDialog(p); }},
        {"CloseFsDialog", [](QWidget *p) { return new CloseFsDialog(p); }},
        {"CycleCloseDialog", [](QWidget *p) { return new CycleCloseDialog(p); }},
        {"CycleOpenDialog", [](QWidget *p) { return new CycleOpenDialog(p); }},
        {"FiscalizationDialog", [](QWidget *p) { return new FiscalizationDialog(p); }},
        {"IndustryPropertyDialog", [](QWidget *p) { return new IndustryPropertyDialog(p); }},
        {"LabelCheckFlagsDialog", [](QWidget *p) { return new LabelCheckFlagsDialog(p); }},
        {"LabledReceiptOperationDialog",
         [](QWidget *p) { return new LabledReceiptOperationDialog(p); }},
        {"LoginDialog", [](QWidget *p) { return new LoginDialog(p); }},
        {"LogsDialog", [](QWidget *p) { return new LogsDialog(p); }},
        {"MgmClearingDialog", [](QWidget *p) { return new MgmClearingDialog(p); }},
        {"OfdSettingsDialog", [](QWidget *p) { return new OfdSettingsDialog(p); }},
        {"PaymentsDialog",
         [](QWidget *p) { return new PaymentsDialog(FixNumber(100, 12345), true, p); }},
        {"ReceiptOperationDialog", [](QWidget *p) { return new ReceiptOperationDialog(p); }},
        {"ReportsDialog", [](QWidget *p) { return new ReportsDialog(p); }},
        {"SearchCashboxDialog", [](QWidget *p) { return new SearchCashboxDialog(p); }},
        {"StatisticsDialog", [](QWidget *p) { return new StatisticsDialog(true, p); }},
    };
}

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool inScrollArea(const QWidget *widget, const QWidget *top)
{
    for (const QWidget *w = widget->parentWidget(); w && w != top; w = w->parentWidget()) {
        if (qobject_cast<const QScrollArea *>(w))
            return true;
    }
    return false;
}

} // namespace

class TestLedgerlyScreenFit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogsFit_data();
    void dialogsFit();
};

void TestLedgerlyScreenFit::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    initLedgerlyResources();
}

void TestLedgerlyScreenFit::dialogsFit_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scale");
    QTest::newRow("1024x768") << QSize(1024, 768) << QString();
    QTest::newRow("1920x1080 at 1.5") << QSize(1920, 1080) << QStringLiteral("1.5");
    // Smaller than most forms: their controls scroll, their buttons stay in view.
    QTest::newRow("1366x768 at 1.5") << QSize(1366, 768) << QStringLiteral("1.5");
}

// Each dialog shown over a maximised window: its frame lies within the screen's available area,
// and so does each of its push buttons outside a scrolling area, whole, not cut by the dialog.
// No event loop runs while a dialog is open, so none of them starts its first request (the
// search would bind the discovery ports).
void TestLedgerlyScreenFit::dialogsFit()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    if (qEnvironmentVariableIsSet(CHILD_MARK.constData())) {
        QScreen *shown = QGuiApplication::primaryScreen();
        const qreal factor = scale.isEmpty() ? 1.0 : scale.toDouble();
        QCOMPARE(shown->size(), (QSizeF(screen) / factor).toSize());
        QWidget main;
        main.setWindowTitle(QStringLiteral("main"));
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        CashiersModel cashiers(nullptr);
        const QString tag = QStringLiteral("%1x%2%3")
                                .arg(screen.width())
                                .arg(screen.height())
                                .arg(scale.isEmpty() ? QString() : QStringLiteral("-") + scale);
        QStringList failures;
        for (const Dialog &entry : dialogs(&cashiers)) {
            std::unique_ptr<QDialog> dialog(entry.make(&main));
            dialog->show();
            // The layouts as they settle once shown (a dialog may size a control then).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QRect area = dialog->screen()->availableGeometry();
            const QRect frame = dialog->frameGeometry();
            if (!area.contains(frame))
                failures << QStringLiteral("%1: frame %2 on %3")
                                .arg(QLatin1String(entry.name), text(frame), text(area));
            int buttons = 0;
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (!button->isVisible() || inScrollArea(button, dialog.get()))
                    continue;
                ++buttons;
                const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
                const QRect seen = button->visibleRegion().boundingRect();
                if (!area.contains(global) || seen != button->rect())
                    failures << QStringLiteral("%1: %2 at %3, %4 of it in view, on %5")
                                    .arg(QLatin1String(entry.name), button->objectName(),
                                         text(global), text(seen), text(area));
            }
            // The search has none: a double click chooses, Escape closes.
            if (buttons == 0 && !dialog->findChildren<QPushButton *>().isEmpty())
                failures << QStringLiteral("%1: no button in view").arg(QLatin1String(entry.name));
            if (!ledgerlytest::shot(dialog.get(),
                                    QStringLiteral("%1-%2").arg(QLatin1String(entry.name), tag)))
                failures << QStringLiteral("%1: not grabbed").arg(QLatin1String(entry.name));
            dialog->close();
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        return;
    }
    const QString failed = testsupport::runOnOffscreenScreen(
        QStringLiteral("TestLedgerlyScreenFit"), QStringLiteral("dialogsFit"), screen, scale,
        CHILD_MARK.constData(), 3 * WAIT_MS);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

QTEST_MAIN(TestLedgerlyScreenFit)
#include "tst_ledgerlyscreenfit.moc"
