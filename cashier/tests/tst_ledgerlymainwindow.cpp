// The main window against the daemon: the login at its start, the menus, the tool bar and the
// status labels, the actions enabled from the register's state and by rule, the docks and the
// logs dialog with its mail to a local SMTP server.

#include "data/cashboxstatus.h"
#include "data/fdfconstants.h"
#include "docs/basedoc.h"
#include "docs/receiptdoc.h"
#include "docs/reregdoc.h"
#include "docs/xreport.h"
#include "handlers/approothandler.h"
#include "handlers/receipthandler.h"
#include "logs/sendmailhelper.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/mainwindowsupport.h"
#include "support/modalanswerer.h"
#include "support/processedlines.h"
#include "support/shots.h"
#include "support/smtptestserver.h"
#include "support/statussupport.h"
#include "support/widgets.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "utils/runtimeuisettings.h"
#include "widgets/cashboxstatuswidget.h"
#include "widgets/fittedpage.h"
#include "widgets/lastticketwidget.h"
#include "widgets/ledgerlymainwindow.h"
#include "widgets/logindialog.h"
#include "widgets/logsdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

constexpr int WAIT_MS = 60000;
const QString IVANOVA = QStringLiteral("Иванова И.И.");
const QString SU_NAME = QStringLiteral("СИС. АДМИН");
// An item's name as long as a shop's are: wider than the last-document dock.
const QString LONG_ITEM = QStringLiteral("Молоко пастеризованное 3,2% 1 л");

// The map of a receipt made on the status's storage, paid in cash: an item with a long name
// first, then four of short names, so that the page is longer than the dock.
QVariantMap longItemReceipt(const CashboxStatus &status)
{
    ReceiptDoc receipt;
    receipt.setDocNumber(status.fs().status().lastFd() + 1);
    receipt.setFiscalCode(3735928559U);
    receipt.setDt(QDateTime::currentDateTime());
    receipt.setFsNumber(status.fs().status().serial());
    receipt.setReceiptNumber(1);
    receipt.setPaymentAttr(1);
    receipt.setTax(1);
    receipt.setCashier(SU_NAME);
    BaseReceiptDoc::Operations items;
    FixNumber total(fixedmath::MONEY_MULTIPLIER, qint64(0));
    for (const auto &[name, price] :
         {std::pair(LONG_ITEM, "89.90"), std::pair(QString("Хлеб"), "45.00"),
          std::pair(QString("Сметана 20%"), "120.00"), std::pair(QString("Яйца С1"), "99.00"),
          std::pair(QString("Сыр"), "250.00")}) {
        items << QSharedPointer<SimpleReceiptOperation>::create(QVariantMap{{"name", name},
                                                                            {"price", price},
                                                                            {"quantity", "1"},
                                                                            {"vatRate", 2},
                                                                            {"type", 1},
                                                                            {"paymentType", 4}});
        total += items.last()->cost();
    }
    receipt.setOperations(items);
    receipt.setAmount(total);
    receipt.setCash(total);
    return receipt.toMap();
}

const QStringList ALL_ACTIONS = {"actionArchiveDocs",   "actionCalcReport", "actionCashOps",
                                 "actionCashiers",      "actionCleanMgm",   "actionCloseFs",
                                 "actionCorrection",    "actionCycleClose", "actionCycleOpen",
                                 "actionFiscalization", "actionFsReport",   "actionLogs",
                                 "actionOfdConfig",     "actionReceipt",    "actionShowLastTicket",
                                 "actionShowStatus",    "actionXReport"};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The action rules of the window as data: the permissions of which one suffices (0: none
// needed), and whether the register must be fiscalised, in phase 3, and with the shift open
// (1), closed (0) or either (-1).
struct Rule
{
    const char *action;
    quint32 anyOf;
    bool fiscalised;
    bool phase3;
    int shift;
};
const Rule RULES[] = {
    {"actionCycleOpen", Cashier::CycleOpen, true, true, 0},
    {"actionCycleClose", Cashier::CycleClose, true, true, 1},
    {"actionReceipt", Cashier::Receipts | Cashier::ReturnReceipts, true, true, 1},
    {"actionCorrection", Cashier::Corrections | Cashier::ReturnCorrections, true, true, 1},
    {"actionCashOps", Cashier::CycleClose | Cashier::CycleOpen, true, true, 1},
    {"actionCalcReport", Cashier::Reports, true, true, -1},
    {"actionArchiveDocs", Cashier::Reports, true, false, -1},
    {"actionXReport", Cashier::Reports, true, true, 1},
    {"actionFsReport", Cashier::Reports, true, true, -1},
    {"actionCashiers", Cashier::Settings, false, false, -1},
    {"actionOfdConfig", Cashier::Settings, false, false, -1},
    {"actionFiscalization", Cashier::Fiscalization, false, false, -1},
    {"actionCloseFs", Cashier::Fiscalization, true, true, -1},
};

// A status of the given phase (0: no storage data), fiscalised or not, the shift open or not.
CashboxStatus makeStatus(int phase, bool fiscalised, bool open, bool release, quint32 warnings)
{
    CashboxStatus status;
    ModelData model;
    model.setSerial(QStringLiteral("0000000000123456"));
    status.setModelData(model);
    FsFullStatus fs;
    fs.setIsRelease(release);
    fs.setCashboxSerial(fiscalised ? model.serial() : QStringLiteral("0000000000999999"));
    if (phase) {
        FsStatus fsStatus;
        fsStatus.setPhase(quint8(phase));
        fsStatus.setSerial(QStringLiteral("9999078900001234"));
        fsStatus.setCycleIsOpen(open);
        fsStatus.setWarnings(warnings);
        fs.setStatus(fsStatus);
    }
    status.setFs(fs);
    return status;
}

// The widget's rectangle in the window's coordinates.
QRect rectIn(const QWidget *window, const QWidget *widget)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The scroll areas that the control lies in, the innermost first.
QList<QAbstractScrollArea *> scrollAreasOf(const QWidget *window, const QWidget *control)
{
    QList<QAbstractScrollArea *> areas;
    for (QWidget *w = control->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            areas << area;
    }
    return areas;
}

// Whether the control shows inside the window and the viewport of each scroll area it lies in:
// whole, or, where it is wider or higher than what it shows in, across all of that.
bool inView(const QWidget *window, const QWidget *control)
{
    if (!control->isVisible())
        return false;
    const QRect rect = rectIn(window, control);
    QRect clip = window->rect();
    for (const QAbstractScrollArea *area : scrollAreasOf(window, control))
        clip &= rectIn(window, area->viewport());
    const QRect shown = rect & clip;
    return shown.width() >= qMin(rect.width(), clip.width())
           && shown.height() >= qMin(rect.height(), clip.height());
}

// Whether a cashier can bring the control into view with the scroll bars shown around it:
// each bar that is shown (a pixel a step) is moved as far as needed, within its range, to
// bring the control's start to the start of its view, the innermost area first. The bars are
// left where the control shows.
bool reachable(const QWidget *window, const QWidget *control)
{
    for (QAbstractScrollArea *area : scrollAreasOf(window, control)) {
        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            if (!bar->isVisible())
                continue;
            const bool across = bar->orientation() == Qt::Horizontal;
            const QRect rect = rectIn(window, control);
            const QRect view = rectIn(window, area->viewport());
            const int offset = across ? rect.left() - view.left() : rect.top() - view.top();
            bar->setValue(qBound(bar->minimum(), bar->value() + offset, bar->maximum()));
        }
    }
    return inView(window, control);
}

// The controls a cashier works on the screen's current tab and below the tabs: buttons, check
// boxes, fields, lists and spin boxes that are shown.
QList<QWidget *> controlsOf(QWidget *screen)
{
    auto *tabs = screen->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QList<QWidget *> controls;
    for (QWidget *w : screen->findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                             || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
        // The parts of other widgets (a spin box's field, a table's corner) are not counted.
        const bool part = qobject_cast<QAbstractSpinBox *>(w->parentWidget())
                          || qobject_cast<QComboBox *>(w->parentWidget())
                          || qobject_cast<QAbstractItemView *>(w->parentWidget())
                          || qobject_cast<QTabBar *>(w->parentWidget());
        if (control && !part && w->isVisibleTo(screen)
            && (!tabs->isAncestorOf(w) || tabs->currentWidget()->isAncestorOf(w)))
            controls << w;
    }
    return controls;
}

// What the cashier of a receipt needs in view at once: the receipt type, the total and the six
// buttons; the item table's first row is checked apart.
const char *const RECEIPT_ESSENTIALS[] = {
    "cbReceiptType",     "leAmount",    "tbAddOperation", "tbAddLabledOperation",
    "tbRemoveOperation", "tbPayByCash", "tbPayByCard",    "tbCloseReceipt",
};

// The receipt screen's essentials and the item table's first row (its place while the table is
// empty) that are not in view as the screen stands, by name; empty when all are.
QStringList outOfView(const QWidget *window, const QWidget *screen)
{
    QStringList missing;
    for (const char *name : RECEIPT_ESSENTIALS) {
        const auto *control = screen->findChild<QWidget *>(QLatin1String(name));
        if (!control || !inView(window, control))
            missing << QLatin1String(name);
    }
    const auto *table = screen->findChild<QTableView *>(QStringLiteral("tvOperations"));
    if (!table || !table->isVisible()) {
        missing << QStringLiteral("tvOperations");
        return missing;
    }
    const QModelIndex first = table->model()->index(0, 0);
    const QRect row = first.isValid() ? table->visualRect(first)
                                      : QRect(0, 0, table->viewport()->width(),
                                              table->verticalHeader()->defaultSectionSize());
    QRect clip = window->rect() & rectIn(window, table->viewport());
    for (const QAbstractScrollArea *area : scrollAreasOf(window, table))
        clip &= rectIn(window, area->viewport());
    const QRect shown(table->viewport()->mapTo(window, row.topLeft()), row.size());
    // The row whole in height, and its first column's start.
    if (!(clip.top() <= shown.top() && shown.bottom() <= clip.bottom()
          && clip.contains(shown.topLeft() + QPoint(1, 1))))
        missing << QStringLiteral("tvOperations first row");
    return missing;
}

// The dock's page is fitted to its view's width as it is now (the view refits after a resize
// once the event loop is back).
bool pageFitted(QTextBrowser *view)
{
    const auto *page = view->findChild<FittedPage *>();
    return page && page->isFitted();
}

// Asks the view for the tooltip over the middle of a value shown elided, scrolled into view.
void askToolTip(QTextBrowser *view, const ledgerlytest::ElidedValue &value)
{
    QTextCursor at(view->document());
    at.setPosition(value.position + int(value.shown.size()) / 2);
    view->setTextCursor(at);
    view->ensureCursorVisible();
    const QPoint point = view->cursorRect(at).center();
    QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &help);
}

// Presses the Close button of the dialog's button box.
void closeDialog(QWidget *dialog)
{
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
        buttons->button(QDialogButtonBox::Close)->click();
}

} // namespace

class TestLedgerlyMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startAndLogin();
    void actionsFromDaemon();
    void receiptScreenReachable_data();
    void receiptScreenReachable();
    void receiptScreenInView_data();
    void receiptScreenInView();
    void scanAfterEscape_data();
    void scanAfterEscape();
    void warnings_data();
    void warnings();
    void shiftFromAnswer();
    void statusDock();
    void statusValuesElided();
    void docksAfterReRegistration_data();
    void docksAfterReRegistration();
    void lastDocument();
    void actionsByRule_data();
    void actionsByRule();
    void logsDialog();
    void noSecret();

private:
    QLabel *label(int index) const;
    void refresh();
    QVariantMap rawData(const DaemonFixture::Reply &reply) const;
    QStringList newRequests();

    ledgerlytest::CashierDaemon daemon_;
    std::unique_ptr<LedgerlyMainWindow> window_;
    int seenRequests_ = 0;
    QTemporaryDir root_;
};

void TestLedgerlyMainWindow::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(root_.isValid());
    ledgerlytest::CashierDaemon::Options options;
    options.cashiers << ledgerlytest::CashierDaemon::makeCashier(1, IVANOVA, "iv1", "Pass-iv1",
                                                                 1111, 0x1FFF)
                     << ledgerlytest::CashierDaemon::makeCashier(2, IVANOVA, "iv2", "Pass-iv2",
                                                                 2222, 0x1FFF);
    QVERIFY2(daemon_.start(options), qPrintable(daemon_.error()));
}

void TestLedgerlyMainWindow::cleanupTestCase()
{
    window_.reset();
}

QStringList TestLedgerlyMainWindow::newRequests()
{
    const QStringList all = ledgerlytest::processedRequests(daemon_.fx().daemonLog());
    const QStringList fresh = all.mid(seenRequests_);
    seenRequests_ = all.size();
    return fresh;
}

QLabel *TestLedgerlyMainWindow::label(int index) const
{
    const QList<QLabel *> labels =
        window_->statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    return labels.value(index);
}

// Presses the status dock's refresh button and waits for the next status.
void TestLedgerlyMainWindow::refresh()
{
    auto *widget = window_->findChild<CashboxStatusWidget *>(QStringLiteral("wStatus"));
    auto *button = widget->findChild<QToolButton *>(QStringLiteral("toolButton"));
    QSignalSpy changed(new CashboxStatusWrapper(widget), &CashboxStatusWrapper::statusChanged);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(changed.wait(WAIT_MS) || !changed.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(widget->isEnabled(), WAIT_MS);
}

QVariantMap TestLedgerlyMainWindow::rawData(const DaemonFixture::Reply &reply) const
{
    return reply.json().value(QStringLiteral("data")).toObject().toVariantMap();
}

void TestLedgerlyMainWindow::startAndLogin()
{
    DaemonFixture &fx = daemon_.fx();
    ledgerlytest::ModalAnswerer answer;
    QString title;
    QPoint position;
    QSize size;
    QStringList names;
    QStringList logins;
    QStringList entryKeys;
    QString model;
    ModelData shownModel;
    QStringList atStart;
    bool disabledAtClick = false;
    answer.run([&](QWidget *w) {
        title = w->windowTitle();
        position = w->pos();
        size = w->size();
        QVERIFY(ledgerlytest::waitListed(w, 3));
        LEDGERLY_HAS_CHILDREN(QLabel, w, {"label"});
        auto *cashiers = w->findChild<QComboBox *>(QStringLiteral("cbCashier"));
        for (int i = 0; i < cashiers->count(); ++i) {
            names << cashiers->itemText(i);
            const QVariantMap entry = cashiers->itemData(i).toMap();
            logins << entry.value(QStringLiteral("login")).toString();
            entryKeys << QStringList(entry.keys()).join(QLatin1Char(','));
        }
        model = w->findChild<QLabel *>(QStringLiteral("label"))->text();
        shownModel = CashboxStatusWrapper::status().modelData();
        atStart = newRequests();
        QVERIFY(ledgerlytest::shot(w, QStringLiteral("login")));
        QVERIFY(ledgerlytest::typeLogin(w, fx.suLogin(), fx.suPassword()));
        disabledAtClick = !w->isEnabled();
    });
    window_ = std::make_unique<LedgerlyMainWindow>(nullptr);
    QVERIFY(answer.waitDone());
    QVERIFY(answer.boxes().isEmpty());

    // The dialog, centred on the screens together, and its list in the daemon's order.
    QCOMPARE(title, QStringLiteral("Авторизация"));
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QCOMPARE(position,
             QPoint((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2));
    QCOMPARE(atStart.mid(atStart.size() - 2), QStringList({"8195/0", "8193/0"}));
    QCOMPARE(names, QStringList({IVANOVA, IVANOVA, SU_NAME}));
    QCOMPARE(logins, QStringList({"iv1", "iv2", "su"}));
    for (const QString &keys : entryKeys)
        QVERIFY2(keys.contains(QLatin1String("login")) && keys.contains(QLatin1String("name")),
                 qPrintable(keys));
    QVERIFY2(model.contains(fx.serial()), qPrintable(model));
    QVERIFY(disabledAtClick);
    QCOMPARE(newRequests(), QStringList({"8194/0", "8194/0", "8195/0"}));
    QCOMPARE(SessionWrapper::cashier().login(), QStringLiteral("su"));
    // The register line is the title part of the model's page, without the page's head.
    QCOMPARE(model, shownModel.toHtml(false));
    QVERIFY(!model.contains(QLatin1String("<html")));

    // Menus, tool bar and labels of the working window.
    QStringList menus;
    for (const QAction *action : window_->menuBar()->actions())
        menus << action->text();
    QCOMPARE(menus,
             QStringList({"Операции", "Отчеты", "Справочники", "Настройки", "Служебные", "Вид"}));
    QStringList bar;
    for (const QAction *action :
         window_->findChild<QToolBar *>(QStringLiteral("toolBar"))->actions())
        bar << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    QCOMPARE(bar, QStringList({"actionCycleOpen",
                               "actionCycleClose",
                               "-",
                               "actionReceipt",
                               "actionCorrection",
                               "actionCashOps",
                               "-",
                               "actionCalcReport",
                               "actionArchiveDocs",
                               "actionXReport",
                               "actionFsReport",
                               "-",
                               "actionCashiers",
                               "-",
                               "actionOfdConfig",
                               "-",
                               "actionFiscalization",
                               "actionCloseFs",
                               "-",
                               "actionCleanMgm",
                               "-",
                               "actionLogs"}));
    window_->resize(1400, 900);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(label(0)->text(), QStringLiteral("ККТ не фискализована"));
    QCOMPARE(label(1)->text(), QString());
    QCOMPARE(label(2)->text(), SU_NAME);
    QTRY_VERIFY(label(2)->x() > label(0)->x() && label(2)->x() > label(1)->x());
    QVERIFY(window_->findChild<QDockWidget *>(QStringLiteral("dwStatus"))->isVisible());
    QVERIFY(window_->findChild<QDockWidget *>(QStringLiteral("dwLastTicket"))->isVisible());
    QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("main-window")));
}

void TestLedgerlyMainWindow::actionsFromDaemon()
{
    QVERIFY(window_);
    // Unregistered, on the emulator's production storage.
    QCOMPARE(ledgerlytest::enabledActions(window_.get()),
             sorted({"actionFiscalization", "actionCashiers", "actionOfdConfig", "actionLogs",
                     "actionShowStatus", "actionShowLastTicket"}));

    QVERIFY2(daemon_.registrate(), qPrintable(daemon_.error()));
    refresh();
    QCOMPARE(label(0)->text(), QStringLiteral("Смена закрыта"));
    QStringList enabled = ledgerlytest::enabledActions(window_.get());
    for (const char *name : {"actionCycleOpen", "actionCalcReport", "actionArchiveDocs",
                             "actionFsReport", "actionCloseFs"})
        QVERIFY2(enabled.contains(QLatin1String(name)), name);
    for (const char *name : {"actionCycleClose", "actionReceipt", "actionCorrection",
                             "actionCashOps", "actionXReport"})
        QVERIFY2(!enabled.contains(QLatin1String(name)), name);

    // The register's clock two and a half minutes behind the host's: by it the shift opens that
    // long ago, which the status bar shows in whole minutes (the half minute leaves room for a
    // slow machine between the open and the bar).
    const auto setClockOffset = [this](int seconds) {
        const QJsonObject answer = daemon_.fx().emulatorCommand(
            {{"cmd", "state"}, {"set", QJsonObject{{"clockOffset", seconds}}}});
        return answer.value(QStringLiteral("ok")).toBool();
    };
    QVERIFY(setClockOffset(-150));
    QVERIFY2(daemon_.openCycle(), qPrintable(daemon_.error()));
    QVERIFY(setClockOffset(0));
    refresh();
    QCOMPARE(label(0)->text(), QStringLiteral("Смена открыта 2 м"));
    enabled = ledgerlytest::enabledActions(window_.get());
    QVERIFY(!enabled.contains(QStringLiteral("actionCycleOpen")));
    for (const char *name : {"actionCycleClose", "actionReceipt", "actionCorrection",
                             "actionCashOps", "actionXReport"})
        QVERIFY2(enabled.contains(QLatin1String(name)), name);
    QVERIFY(!enabled.contains(QStringLiteral("actionCleanMgm")));
}

void TestLedgerlyMainWindow::receiptScreenReachable_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("correction");
    for (const QSize &screen : {QSize(1366, 768), QSize(1024, 768)}) {
        for (bool correction : {false, true})
            QTest::addRow("%dx%d %s", screen.width(), screen.height(),
                          correction ? "correction" : "receipt")
                << screen << correction;
    }
}

// The window maximised on a small screen with a bottom panel, both docks shown: every control
// of the receipt screen, on each of its tabs, is in view or reached by the scroll bars.
void TestLedgerlyMainWindow::receiptScreenReachable()
{
    QFETCH(QSize, screen);
    QFETCH(bool, correction);
    QVERIFY(window_);
    // The screen less a bottom panel and the window's title bar.
    const QSize available(screen.width(), screen.height() - 64);
    window_->resize(available);
    QTRY_COMPARE(window_->size(), available);
    for (const char *dock : {"dwStatus", "dwLastTicket"})
        QVERIFY2(window_->findChild<QDockWidget *>(QLatin1String(dock))->isVisible(), dock);
    auto *mdi = window_->findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    window_
        ->findChild<QAction *>(correction ? QStringLiteral("actionCorrection")
                                          : QStringLiteral("actionReceipt"))
        ->trigger();
    QTRY_VERIFY(mdi->activeSubWindow() && mdi->activeSubWindow()->widget()->isVisible());
    QWidget *receipt = mdi->activeSubWindow()->widget();
    QCOMPARE(receipt->metaObject()->className(), "ReceiptWidget");
    QCOMPARE(receipt->findChild<QWidget *>(QStringLiteral("gbCorrectionReason"))->isVisible(),
             correction);
    // The area is smaller than the screen's form: without scroll bars a part of it is cut.
    auto *area = receipt->findChild<QScrollArea *>();
    QVERIFY(area);
    const QSize form = area->widget()->minimumSizeHint();
    QVERIFY(form.width() > mdi->viewport()->width() || form.height() > mdi->viewport()->height());
    QCOMPARE(mdi->activeSubWindow()->geometry(), mdi->viewport()->rect());

    auto *tabs = receipt->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const QString name = QStringLiteral("receipt-%1x%2-%3")
                             .arg(screen.width())
                             .arg(screen.height())
                             .arg(correction ? "correction" : "receipt");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // The page laid out before its controls are looked at.
        QCoreApplication::processEvents();
        const QList<QWidget *> controls = controlsOf(receipt);
        QVERIFY(!controls.isEmpty());
        for (QWidget *control : controls)
            QVERIFY2(reachable(window_.get(), control),
                     qPrintable(QStringLiteral("tab %1: %2").arg(tab).arg(control->objectName())));
    }
    tabs->setCurrentIndex(0);
    for (const char *button : {"tbAddOperation", "tbPayByCash", "tbPayByCard", "tbCloseReceipt"}) {
        auto *control = receipt->findChild<QWidget *>(QLatin1String(button));
        QVERIFY2(reachable(window_.get(), control), button);
        QVERIFY(ledgerlytest::shot(window_.get(), name + QLatin1Char('-') + button));
    }
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    QVERIFY(ledgerlytest::shot(window_.get(), name));

    mdi->closeAllSubWindows();
    QTRY_VERIFY(mdi->subWindowList().isEmpty());
    window_->resize(1400, 900);
}

void TestLedgerlyMainWindow::scanAfterEscape_data()
{
    // How the position dialog was opened before Escape closed it: "+" pressed with Space, or
    // clicked with the mouse, the keys before on "+" or on the item table clicked into.
    QTest::addColumn<QString>("opened");
    QTest::newRow("+ by Space") << "space";
    QTest::newRow("+ clicked") << "click";
    QTest::newRow("+ clicked after the item table") << "table";
}

// The receipt screen in the window's area: the position dialog closed with Escape, a scanner's
// EAN-13 and Enter typed into the window open the dialog again with the code in its field,
// wherever the keys came back to.
void TestLedgerlyMainWindow::scanAfterEscape()
{
    QFETCH(QString, opened);
    QVERIFY(window_);
    const QString ean13 = QStringLiteral("4006381333931");
    auto *mdi = window_->findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    mdi->closeAllSubWindows();
    QTRY_VERIFY(mdi->subWindowList().isEmpty());
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->findChild<QAction *>(QStringLiteral("actionReceipt"))->trigger();
    QTRY_VERIFY(mdi->activeSubWindow() && mdi->activeSubWindow()->widget()->isVisible());
    QWidget *receipt = mdi->activeSubWindow()->widget();
    LEDGERLY_CHILD(add, QToolButton, receipt, "tbAddOperation");
    LEDGERLY_CHILD(table, QTableView, receipt, "tvOperations");
    QTRY_COMPARE(QApplication::focusWidget(), add);

    ledgerlytest::ModalAnswerer answerer;
    answerer.run([](QWidget *dialog) {
        QCOMPARE(dialog->metaObject()->className(), "ReceiptOperationDialog");
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    });
    if (opened == QLatin1String("table"))
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->viewport()->rect().center());
    if (opened == QLatin1String("space"))
        QTest::keyClick(window_->windowHandle(), Qt::Key_Space);
    else
        QTest::mouseClick(add, Qt::LeftButton);
    QVERIFY(answerer.waitDone(WAIT_MS));
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    const QString keys = ledgerlytest::describeWindow(window_->focusWidget());

    QString barcode;
    answerer.run([&barcode](QWidget *dialog) {
        QCOMPARE(dialog->metaObject()->className(), "ReceiptOperationDialog");
        LEDGERLY_CHILD(field, QLineEdit, dialog, "leBarcode");
        barcode = field->text();
        qobject_cast<QDialog *>(dialog)->reject();
    });
    ledgerlytest::typeText(window_->windowHandle(), ean13);
    QTest::keyClick(window_->windowHandle(), Qt::Key_Return);
    QVERIFY2(answerer.waitDone(WAIT_MS), qPrintable(QStringLiteral("keys on ") + keys));
    QCOMPARE(barcode, ean13);
    mdi->closeAllSubWindows();
    QTRY_VERIFY(mdi->subWindowList().isEmpty());
}

void TestLedgerlyMainWindow::receiptScreenInView_data()
{
    QTest::addColumn<QSize>("available");
    for (const QSize &available :
         {QSize(1366, 704), QSize(1366, 728), QSize(1024, 704), QSize(1024, 728)})
        QTest::addRow("%dx%d", available.width(), available.height()) << available;
}

// The window on a small screen less a panel and its title bar, both docks shown: the receipt
// type, the total, the item table's first row and the six buttons are in view without
// scrolling when the screen opens, after a position and after each payment, refused or made;
// after a payment the keys are on "+". The correction screen opens likewise.
void TestLedgerlyMainWindow::receiptScreenInView()
{
    QFETCH(QSize, available);
    QVERIFY(window_);
    window_->resize(available);
    QTRY_COMPARE(window_->size(), available);
    for (const char *dock : {"dwStatus", "dwLastTicket"})
        QVERIFY2(window_->findChild<QDockWidget *>(QLatin1String(dock))->isVisible(), dock);
    // No tax system remembered: the first payment is refused for want of one.
    RuntimeUiSettings(nullptr).setValue(QStringLiteral("UI_RUNTIME"), QStringLiteral("lastTaxSys"),
                                        0);
    auto *mdi = window_->findChild<QMdiArea *>(QStringLiteral("mdiArea"));
    mdi->closeAllSubWindows();
    QTRY_VERIFY(mdi->subWindowList().isEmpty());
    const QString name =
        QStringLiteral("in-view-%1x%2-").arg(available.width()).arg(available.height());
    const auto open = [&](const char *action) -> QWidget * {
        window_->findChild<QAction *>(QLatin1String(action))->trigger();
        if (!QTest::qWaitFor(
                [mdi]() {
                    return mdi->activeSubWindow() && mdi->activeSubWindow()->widget()->isVisible();
                },
                WAIT_MS))
            return nullptr;
        QCoreApplication::processEvents();
        return mdi->activeSubWindow()->widget();
    };
    const auto check = [&](const QWidget *screen, const QString &moment) {
        const QStringList missing = outOfView(window_.get(), screen);
        QVERIFY2(missing.isEmpty(), qPrintable(moment + QStringLiteral(": ") + missing.join(' ')));
        // The type box as wide as its hint and each of its items.
        const auto *type = screen->findChild<QComboBox *>(QStringLiteral("cbReceiptType"));
        QVERIFY2(type->width() >= type->sizeHint().width(), qPrintable(moment));
        const QStringList cut = ledgerlytest::clippedItems(type);
        QVERIFY2(cut.isEmpty(), qPrintable(moment + QStringLiteral(": cut ") + cut.join(", ")));
        for (const QScrollBar *bar : screen->findChildren<QScrollBar *>()) {
            // The screen's own areas, not the views' (a table scrolls to its current row).
            if (!qobject_cast<QAbstractItemView *>(bar->parentWidget()->parentWidget()))
                QVERIFY2(bar->value() == 0, qPrintable(moment + QStringLiteral(": scrolled")));
        }
        QVERIFY(ledgerlytest::shot(window_.get(), name + moment));
    };
    QWidget *receipt = open("actionReceipt");
    QVERIFY(receipt);
    QCOMPARE(receipt->metaObject()->className(), "ReceiptWidget");
    check(receipt, QStringLiteral("open"));
    LEDGERLY_CHILD(plus, QToolButton, receipt, "tbAddOperation");
    LEDGERLY_CHILD(taxes, QComboBox, receipt, "cbTax");
    LEDGERLY_CHILD(amount, QLabel, receipt, "leAmount");
    LEDGERLY_CHILD(items, QTableView, receipt, "tvOperations");
    const auto keysOn = [this]() {
        window_->activateWindow();
        return QTest::qWaitForWindowActive(window_.get()) ? QApplication::focusWidget() : nullptr;
    };
    // The keys start on "+".
    QCOMPARE(keysOn(), plus);

    // A position typed in the dialog and saved with Enter.
    ledgerlytest::ModalAnswerer position;
    position.run([](QWidget *dialog) {
        LEDGERLY_HAS_CHILDREN(QComboBox, dialog, {"cbType", "cbVat"});
        LEDGERLY_CHILD(itemName, QLineEdit, dialog, "leName");
        LEDGERLY_CHILD(price, QDoubleSpinBox, dialog, "dsbPrice");
        ledgerlytest::chooseRow(dialog->findChild<QComboBox *>(QStringLiteral("cbType")), 0);
        ledgerlytest::chooseRow(dialog->findChild<QComboBox *>(QStringLiteral("cbVat")), 0);
        ledgerlytest::typeText(itemName, QStringLiteral("Хлеб"));
        price->setFocus();
        ledgerlytest::typeNumber(price, QStringLiteral("100"));
        QTest::keyClick(price, Qt::Key_Return);
        if (dialog->isVisible())
            qobject_cast<QDialog *>(dialog)->reject();
    });
    QTest::mouseClick(plus, Qt::LeftButton);
    QVERIFY(position.waitDone(WAIT_MS));
    QCOMPARE(position.boxes().size(), 0);
    QCOMPARE(amount->text(), QStringLiteral("100.00"));
    check(receipt, QStringLiteral("position"));
    // Tab passes the item table, a row in it, both ways; the arrows move through its rows. The
    // receipt settings' last control scrolls them, and the payment below brings their start back.
    QCOMPARE(keysOn(), plus);
    QTest::keyClick(plus, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), items);
    QTest::keyClick(items, Qt::Key_Backtab);
    QVERIFY(QApplication::focusWidget() != items);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), items);
    QTest::keyClick(items, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), plus);
    // From the last button the keys go on to the receipt settings' tab bar and back, with no
    // stop on their scrolling area between (which scrolled them off their start).
    LEDGERLY_CHILD(print, QToolButton, receipt, "tbCloseReceipt");
    LEDGERLY_CHILD(settings, QTabWidget, receipt, "tabWidget");
    print->setFocus();
    QTest::keyClick(print, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), settings->tabBar());
    QTest::keyClick(settings->tabBar(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), print);
    // Back from the receipt type onto the tab bar, wider than the view: the settings show the
    // bar from its start, and the type stays in view while the keys are on the bar.
    LEDGERLY_CHILD(type, QComboBox, receipt, "cbReceiptType");
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), settings->tabBar());
    QVERIFY2(outOfView(window_.get(), receipt).isEmpty(),
             qPrintable(outOfView(window_.get(), receipt).join(' ')));
    QVERIFY(ledgerlytest::shot(window_.get(), name + QStringLiteral("tab-bar")));
    QTest::keyClick(settings->tabBar(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), print);
    // On from the type through the settings, which scroll to their far controls, and out of them
    // to the item table: the settings are back at their start.
    auto *area = receipt->findChild<QScrollArea *>();
    type->setFocus();
    bool scrolled = false;
    for (int step = 0; step < 60 && QApplication::focusWidget() != items; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        scrolled = scrolled || area->horizontalScrollBar()->value() != 0
                   || area->verticalScrollBar()->value() != 0;
    }
    QCOMPARE(QApplication::focusWidget(), items);
    QVERIFY(scrolled);
    check(receipt, QStringLiteral("settings-left"));

    // Refused, then made: each time the keys come back to "+".
    for (const bool made : {false, true}) {
        if (made)
            taxes->setCurrentIndex(0);
        QVERIFY(taxes->currentIndex() == (made ? 0 : -1));
        ledgerlytest::ModalAnswerer pay;
        pay.press(QMessageBox::Yes);
        if (!made)
            pay.press(QMessageBox::Ok);
        const int documents = ledgerlytest::processedCount(daemon_.fx().daemonLog(), 8214, 0);
        LEDGERLY_CHILD(cash, QToolButton, receipt, "tbPayByCash");
        cash->setFocus();
        QTest::keyClick(cash, Qt::Key_Space);
        QVERIFY(pay.waitDone(WAIT_MS));
        if (made)
            QTRY_COMPARE_WITH_TIMEOUT(amount->text(), QStringLiteral("0.00"), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(receipt->isEnabled(), WAIT_MS);
        // The window's focus; the keys reach it once the window is active again (a window
        // manager's part after a box, done here by hand offscreen).
        QCOMPARE(window_->focusWidget(), plus);
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QCOMPARE(QApplication::focusWidget(), plus);
        QTRY_COMPARE_WITH_TIMEOUT(ledgerlytest::processedCount(daemon_.fx().daemonLog(), 8214, 0),
                                  documents + (made ? 1 : 0), WAIT_MS);
        check(receipt, made ? QStringLiteral("paid") : QStringLiteral("refused"));
    }

    QWidget *correction = open("actionCorrection");
    QVERIFY(correction);
    QCOMPARE(correction->findChild<QWidget *>(QStringLiteral("gbCorrectionReason"))->isVisible(),
             true);
    check(correction, QStringLiteral("correction"));
    mdi->closeAllSubWindows();
    QTRY_VERIFY(mdi->subWindowList().isEmpty());
    window_->resize(1400, 900);
}

void TestLedgerlyMainWindow::warnings_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");
    QTest::newRow("30 days and OFD")
        << 0x0A << QStringLiteral("РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ, ОФД НЕ ОТВЕЧАЕТ");
    QTest::newRow("other bit") << 0x10 << QString();
    QTest::newRow("all four") << 0x0F
                              << QStringLiteral("РЕСУРС ФН МЕНЕЕ 3 ДНЕЙ, РЕСУРС ФН МЕНЕЕ 30 "
                                                "ДНЕЙ, ПАМЯТЬ ФН ЗАПОЛНЕНА, ОФД НЕ ОТВЕЧАЕТ");
}

void TestLedgerlyMainWindow::warnings()
{
    QFETCH(int, flags);
    QFETCH(QString, text);
    QVERIFY(window_);
    const QJsonObject answer = daemon_.fx().emulatorCommand(
        QJsonObject{{"cmd", "state"}, {"set", QJsonObject{{"warnings", flags}}}});
    QVERIFY2(!answer.contains(QStringLiteral("error")), QJsonDocument(answer).toJson().constData());
    // The daemon reads the whole storage status when it starts; later it reads the parts a
    // document changes.
    QCOMPARE(daemon_.fx().stopDaemon(), 0);
    QVERIFY2(daemon_.fx().startDaemon(), qPrintable(daemon_.fx().error()));
    const QDeadlineTimer deadline(WAIT_MS);
    while (CashboxStatusWrapper::status().fs().status().warnings() != quint32(flags)
           && !deadline.hasExpired()) {
        refresh();
        QTest::qWait(200);
    }
    QCOMPARE(CashboxStatusWrapper::status().fs().status().warnings(), quint32(flags));
    QCOMPARE(label(1)->text(), text);
}

// A shift's close answered as the daemon stops, whose status is then refused: the state label
// and the sale actions follow what the close's answer tells, as a status after it would, and so
// do they after the shift's open.
void TestLedgerlyMainWindow::shiftFromAnswer()
{
    QVERIFY(window_);
    const CashboxStatus loaded = CashboxStatusWrapper::status();
    const auto restore = qScopeGuard([&]() { CashboxStatusWrapper::setStatus(loaded); });
    QCOMPARE(int(loaded.fs().status().phase()), 3);
    CashboxStatusWrapper::setStatus(ledgerlytest::withShiftOpen(loaded, 4, 2));
    auto *receipt = window_->findChild<QAction *>(QStringLiteral("actionReceipt"));
    auto *openShift = window_->findChild<QAction *>(QStringLiteral("actionCycleOpen"));
    QTRY_COMPARE(label(0)->text(), QStringLiteral("Смена открыта 2 ч"));
    QVERIFY(receipt->isEnabled());
    QVERIFY(!openShift->isEnabled());

    CashboxStatusWrapper::followDocument(QVariantMap{{"type", 5}, {"docNumber", 13}, {"cycle", 4}});
    QTRY_COMPARE(label(0)->text(), QStringLiteral("Смена закрыта"));
    QVERIFY(!receipt->isEnabled());
    QVERIFY(openShift->isEnabled());
    QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("closed-from-answer")));

    CashboxStatusWrapper::followDocument(
        QVariantMap{{"type", 2},
                    {"docNumber", 14},
                    {"cycle", 5},
                    {"dt", QDateTime::currentDateTime().toString(Qt::ISODate)}});
    QTRY_VERIFY(label(0)->text().startsWith(QStringLiteral("Смена открыта")));
    QVERIFY(receipt->isEnabled());
    QVERIFY(!openShift->isEnabled());
}

void TestLedgerlyMainWindow::statusDock()
{
    QVERIFY(window_);
    DaemonFixture &fx = daemon_.fx();
    auto *widget = window_->findChild<CashboxStatusWidget *>(QStringLiteral("wStatus"));
    auto *button = widget->findChild<QToolButton *>(QStringLiteral("toolButton"));
    auto *view = widget->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));

    // The widget is disabled before the request leaves.
    QList<bool> enabledAtRequest;
    connect(widget, &CashboxStatusWidget::needUpdate, this,
            [&]() { enabledAtRequest << widget->isEnabled(); });
    newRequests();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(enabledAtRequest, QList<bool>{false});
    QTRY_VERIFY_WITH_TIMEOUT(widget->isEnabled(), WAIT_MS);
    const QStringList requests = newRequests();
    QVERIFY2(requests.endsWith(QStringLiteral("8195/0")), qPrintable(requests.join(' ')));
    QVERIFY(view->toPlainText().contains(fx.serial()));

    // With the daemon gone the refresh brings no status: the dock stays disabled, silent.
    QCOMPARE(fx.stopDaemon(), 0);
    ledgerlytest::ModalAnswerer answer;
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(enabledAtRequest, QList<bool>({false, false}));
    QTest::qWait(1500);
    QVERIFY(!widget->isEnabled());
    QVERIFY(answer.boxes().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());

    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    seenRequests_ = ledgerlytest::processedRequests(fx.daemonLog()).size();
    AppRootHandler other(nullptr);
    other.reloadStatus();
    QTRY_VERIFY_WITH_TIMEOUT(widget->isEnabled(), WAIT_MS);
    QVERIFY(view->toPlainText().contains(fx.serial()));
}

void TestLedgerlyMainWindow::statusValuesElided()
{
    QVERIFY(window_);
    auto *dock = window_->findChild<QDockWidget *>(QStringLiteral("dwStatus"));
    auto *view = dock->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    const int dockWidth = dock->width();
    const CashboxStatus loaded = CashboxStatusWrapper::status();
    QVERIFY(loaded.fs().isFiscalized());
    const auto restore = qScopeGuard([&]() {
        CashboxStatusWrapper::setStatus(loaded);
        window_->resizeDocks({dock}, {dockWidth}, Qt::Horizontal);
    });

    // Values wider than a narrow dock: wrapped anywhere, a list of addresses shrank to a stub at
    // the dock's edge; on one line they were cut there.
    const QString addresses = QStringLiteral("192.168.100.200,10.20.30.40,172.16.254.1");
    const QString mail = QStringLiteral("kassa-magazina-na-naberezhnoy@example.org");
    const QString cashier = QStringLiteral("СИСТЕМНЫЙ АДМИНИСТРАТОР ТОРГОВОГО ЗАЛА");
    CashboxStatus status = loaded;
    DeviceStatus device = status.dev();
    device.setIpAddress(addresses);
    status.setDev(device);
    RegData reg = status.regData();
    reg.setEmail(mail);
    reg.setCashier(cashier);
    status.setRegData(reg);
    QTextDocument page;
    page.setHtml(status.toHtml());
    const QStringList whole = ledgerlytest::pageLines(&page);
    CashboxStatusWrapper::setStatus(status);

    // Each value that does not fit ends in "…", on one line, its whole text in its tooltip; the
    // page fits the view, and read with its tooltips it is the status page whole.
    const auto fit = [&](int width, QList<ledgerlytest::ElidedValue> &elided) {
        // The dock takes its width once the window has laid itself out again.
        window_->resizeDocks({dock}, {width}, Qt::Horizontal);
        const bool fitted = QTest::qWaitFor(
            [&]() {
                const qreal used = view->document()->documentLayout()->documentSize().width();
                return qAbs(dock->width() - width) < 40 && pageFitted(view)
                       && used <= view->viewport()->width()
                       && ledgerlytest::pageLines(view->document()) == whole;
            },
            WAIT_MS);
        elided = ledgerlytest::elidedValues(view->document());
        return fitted;
    };
    QList<ledgerlytest::ElidedValue> narrow;
    QVERIFY2(fit(300, narrow),
             qPrintable(QStringLiteral("the page does not fit a dock %1 wide").arg(dock->width())));
    QCOMPARE(ledgerlytest::pageLines(view->document()), whole);
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    QStringList cut;
    for (const ledgerlytest::ElidedValue &value : narrow) {
        cut << value.whole;
        QVERIFY2(value.shown.endsWith(QStringLiteral("…"))
                     && value.shown.size() < value.whole.size()
                     && value.whole.startsWith(value.shown.chopped(1)),
                 qPrintable(value.shown + QStringLiteral(" of ") + value.whole));
        QCOMPARE(value.lines, 1);
    }
    for (const QString &value : {addresses, mail, cashier})
        QVERIFY2(cut.contains(value), qPrintable(value));
    const QTextBlock caption = view->document()->find(QStringLiteral("IP адреса:")).block();
    QVERIFY(caption.isValid() && caption.layout());
    QCOMPARE(caption.layout()->lineCount(), 1);

    // The tooltip over a value shows it whole.
    askToolTip(view, narrow.at(int(cut.indexOf(addresses))));
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), addresses, WAIT_MS);
    QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("status-elided")));
    QToolTip::hideText();

    // A wider dock shows them whole again, a narrow one elided as before.
    QList<ledgerlytest::ElidedValue> wide;
    QVERIFY(fit(700, wide));
    QCOMPARE(wide.size(), 0);
    QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("status-whole")));
    QList<ledgerlytest::ElidedValue> again;
    QVERIFY(fit(300, again));
    QCOMPARE(again.size(), narrow.size());
    for (int i = 0; i < again.size(); ++i)
        QCOMPARE(again.at(i).shown, narrow.at(i).shown);
}

void TestLedgerlyMainWindow::docksAfterReRegistration_data()
{
    QTest::addColumn<QString>("dock");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("width");
    QTest::newRow("status") << "dwStatus"
                            << "status" << 1024;
    QTest::newRow("x-report") << "dwLastTicket"
                              << "x-report" << 1024;
    QTest::newRow("re-registration") << "dwLastTicket"
                                     << "re-registration" << 1024;
    QTest::newRow("receipt 1024") << "dwLastTicket"
                                  << "receipt" << 1024;
    QTest::newRow("receipt 1366") << "dwLastTicket"
                                  << "receipt" << 1366;
}

// Both docks at a 1024 px window's first widths after a re-registration with long values (an
// e-mail, two taxation systems, an operator's and a cashier's names): the status dock's page,
// and in the last-document dock an X-report, the re-registration's document and, also at
// 1366 px, a receipt of an item with a long name. The caption column is held to its share of
// the dock (its long captions, "Причины перерегистрации:" among them, broken between their
// words); no line is cut off at a cell's or the dock's edge; a value is elided only where its
// cell cannot hold it, to the room its cell leaves, ending in "…", and whole in its tooltip.
void TestLedgerlyMainWindow::docksAfterReRegistration()
{
    QFETCH(QString, dock);
    QFETCH(QString, page);
    QFETCH(int, width);
    QVERIFY(window_);
    const CashboxStatus loaded = CashboxStatusWrapper::status();
    QVERIFY(loaded.fs().isFiscalized());
    const QSize size = window_->size();
    const auto restore = qScopeGuard([&]() {
        CashboxStatusWrapper::setStatus(loaded);
        window_->resize(size);
    });
    window_->resize(width, 728);
    QTRY_COMPARE(window_->size(), QSize(width, 728));
    CashboxStatus status = loaded;
    RegData reg = status.regData();
    reg.setReasons(QFlags<fdf::Reason>::fromInt(0x1F));
    reg.setEmail(QStringLiteral("shop@example.org"));
    reg.setCashier(QStringLiteral("СИСТЕМНЫЙ АДМИНИСТРАТОР"));
    reg.setTaxes((fdf::Taxes(fdf::TaxOsn) | fdf::TaxPatent).toInt());
    status.setRegData(reg);
    CashboxStatusWrapper::setStatus(status);

    // The page the dock is given, and the values it must keep readable.
    QString html;
    auto *last = window_->findChild<LastTicketWidget *>(QStringLiteral("wLastTicket"));
    if (page == QLatin1String("status")) {
        html = status.toHtml();
    } else if (page == QLatin1String("x-report")) {
        XReport report(fdf::DocType(XReport::TYPE_CYCLE), nullptr);
        report.setModel(status.modelData());
        report.setRegData(reg);
        report.setCashStatus(status.cash());
        html = report.toHtml();
        last->onHtmlReportCreated(html);
    } else if (page == QLatin1String("re-registration")) {
        ReRegDoc document;
        document.setCoreRegData(reg);
        document.setDocNumber(status.fs().status().lastFd() + 1);
        document.setFiscalCode(3735928559U);
        document.setDt(QDateTime::currentDateTime());
        document.setFsNumber(status.fs().status().serial());
        html = document.toHtml();
        QMetaObject::invokeMethod(window_.get(), "onDocumentCreated",
                                  Q_ARG(QVariantMap, document.toMap()));
    } else {
        const QVariantMap receipt = longItemReceipt(status);
        const QSharedPointer<BaseDoc> document = BaseDoc::createDocFromMap(receipt);
        QVERIFY(document);
        html = document->toHtml();
        QMetaObject::invokeMethod(window_.get(), "onDocumentCreated", Q_ARG(QVariantMap, receipt));
    }
    QTextDocument plain;
    plain.setHtml(html);
    const QStringList whole = ledgerlytest::pageLines(&plain);
    const QString wholeText = whole.join(QLatin1Char('\n'));
    const QStringList values =
        page == QLatin1String("receipt")
            ? QStringList{QStringLiteral("1. ") + LONG_ITEM, QStringLiteral("ТОВАР, ПОЛНЫЙ РАСЧЕТ"),
                          QStringLiteral("НДС 10%"), QStringLiteral("Количество")}
            : QStringList{reg.email(), reg.ofdName(), reg.regNumber(), reg.cashier(),
                          QStringLiteral("ПАТЕНТ")};
    for (const QString &value : values)
        QVERIFY2(!value.isEmpty() && wholeText.contains(value), qPrintable(value));

    auto *area = window_->findChild<QDockWidget *>(dock);
    QVERIFY2(area->isVisible(), qPrintable(dock));
    auto *view = area->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    QTextDocument *doc = view->document();
    QVERIFY2(QTest::qWaitFor(
                 [&]() {
                     return pageFitted(view)
                            && doc->documentLayout()->documentSize().width()
                                   <= view->viewport()->width()
                            && ledgerlytest::pageLines(doc) == whole;
                 },
                 WAIT_MS),
             qPrintable(ledgerlytest::pageText(doc)));
    QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    const QStringList cut = ledgerlytest::cutLines(doc);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal pageWidth = doc->textWidth() - 2 * doc->documentMargin();
    // A long caption broken between its words, never inside one, its column at most half the
    // page or as wide as its longest word where that is wider.
    const QTextBlock caption = doc->find(QStringLiteral("Причины")).block();
    QVERIFY(caption.isValid() == (page != QLatin1String("receipt")));
    QVERIFY(!caption.isValid() || caption.layout());
    const QString captionText = caption.text();
    if (captionText.contains(QStringLiteral("перерегистрации")))
        QVERIFY(caption.layout()->lineCount() >= 2);
    for (int i = 1; caption.isValid() && i < caption.layout()->lineCount(); ++i) {
        const int start = caption.layout()->lineAt(i).textStart();
        QVERIFY2(captionText.at(start - 1).isSpace(),
                 qPrintable(captionText.left(start) + QLatin1Char('|') + captionText.mid(start)));
    }
    const QFontMetricsF captionFont(caption.charFormat().font().resolve(doc->defaultFont()));
    qreal word = 0;
    for (const QString &part : captionText.split(QRegularExpression(QStringLiteral("\\s+"))))
        word = qMax(word, captionFont.horizontalAdvance(part));
    QVERIFY2(!caption.isValid()
                 || layout->blockBoundingRect(caption).width()
                        <= qMax(pageWidth / 2, qreal(qCeil(word) + 1)),
             qPrintable(QStringLiteral("caption %1 wide of %2, its longest word %3")
                            .arg(layout->blockBoundingRect(caption).width())
                            .arg(pageWidth)
                            .arg(word)));
    // Each line cut is one its cell cannot hold whole; it shows what its cell holds, less at
    // most the width of two letters, and ends in "…" after a start of its whole line. Each line
    // is measured in its own type (an item's name bold, its kinds small).
    const QList<ledgerlytest::ElidedValue> elided = ledgerlytest::elidedValues(doc);
    if (page == QLatin1String("receipt")) {
        // The long name is cut, at the page's edge, beside the page's scroll bar.
        QVERIFY(view->verticalScrollBar()->isVisible());
        QVERIFY(!elided.isEmpty());
        QVERIFY2(elided.first().whole.startsWith(QStringLiteral("1. ") + LONG_ITEM),
                 qPrintable(elided.first().whole));
    }
    for (const ledgerlytest::ElidedValue &value : elided) {
        QString failure;
        QVERIFY2(!ledgerlytest::cutLinesOf(value, &failure).isEmpty(), qPrintable(failure));
        const QTextBlock block = doc->findBlock(value.position);
        const qreal cell = layout->blockBoundingRect(block).width();
        const QStringList shownLines = value.shown.split(QLatin1Char('\n'));
        const QStringList wholeLines = value.whole.split(QLatin1Char('\n'));
        int at = value.position;
        for (int i = 0; i < shownLines.size(); at += int(shownLines.at(i).size()) + 1, ++i) {
            if (shownLines.at(i) == wholeLines.at(i))
                continue;
            const QFontMetricsF metrics(
                ledgerlytest::formatAt(doc, at).font().resolve(doc->defaultFont()));
            const qreal used = metrics.horizontalAdvance(shownLines.at(i));
            const qreal needed = metrics.horizontalAdvance(wholeLines.at(i));
            const QString line = QStringLiteral("%1 of %2 takes %3 (whole %4) of %5")
                                     .arg(shownLines.at(i), wholeLines.at(i))
                                     .arg(used)
                                     .arg(needed)
                                     .arg(cell);
            QVERIFY2(needed > cell, qPrintable(line));
            QVERIFY2(used >= cell - 2 * metrics.horizontalAdvance(QLatin1Char('W')),
                     qPrintable(line));
        }
        QCOMPARE(value.lines, int(value.whole.count(QLatin1Char('\n'))) + 1);
    }
    const QString shotName = QString::number(width) + QLatin1Char('-') + page;
    QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("docks-reregistered-") + shotName));
    QVERIFY(ledgerlytest::shot(area, QStringLiteral("dock-reregistered-") + shotName));

    // The tooltip over the first value cut shows it whole.
    if (!elided.isEmpty()) {
        askToolTip(view, elided.first());
        QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), elided.first().whole, WAIT_MS);
        QToolTip::hideText();
    }
}

void TestLedgerlyMainWindow::lastDocument()
{
    QVERIFY(window_);
    DaemonFixture &fx = daemon_.fx();
    auto *dock = window_->findChild<QDockWidget *>(QStringLiteral("dwLastTicket"));
    auto *widget = window_->findChild<LastTicketWidget *>(QStringLiteral("wLastTicket"));
    auto *view = widget->findChild<QTextBrowser *>(QStringLiteral("textBrowser"));

    // The maps the daemon answers in its internal form, as the program's handlers get them:
    // the shift's close and open, and a receipt through the receipt handler.
    QList<QVariantMap> maps;
    maps << rawData(fx.get("/api350/v1/cycleclose.json?raw=1"));
    maps << rawData(fx.get("/api350/v1/cycleopen.json?raw=1"));
    QVERIFY2(daemon_.loginSu(), qPrintable(daemon_.error()));
    ReceiptHandler handler(nullptr);
    QSignalSpy created(&handler, &ReceiptHandler::documentCreated);
    QSignalSpy errors(&handler, &ReceiptHandler::error);
    const QVariantMap receipt{{"paymentAttr", 1},
                              {"tax", 1},
                              {"cashier", SU_NAME},
                              {"operations", QVariantList{QVariantMap{{"name", "<b>x</b>"},
                                                                      {"price", "100.00"},
                                                                      {"quantity", "1"},
                                                                      {"vatRate", 1},
                                                                      {"type", 1},
                                                                      {"paymentType", 4}}}}};
    handler.receipt(1, receipt, 100.0, 0, 0, 0, 0, false);
    QTRY_VERIFY_WITH_TIMEOUT(!created.isEmpty() || !errors.isEmpty(), WAIT_MS);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    maps << created.at(0).at(0).toMap();

    const QList<int> types = {5, 2, 3};
    for (int i = 0; i < maps.size(); ++i) {
        const QVariantMap &map = maps.at(i);
        QCOMPARE(map.value(QStringLiteral("type")).toInt(), types.at(i));
        dock->close();
        QMetaObject::invokeMethod(window_.get(), "onDocumentCreated", Q_ARG(QVariantMap, map));
        QVERIFY(dock->isVisible());
        // Read whole: a value too wide for the dock shows elided, whole in its tooltip.
        const QString text = ledgerlytest::pageLines(view->document()).join(QLatin1Char('\n'));
        QVERIFY2(text.contains(BaseDoc::typeName(types.at(i))), qPrintable(text));
        QVERIFY2(text.contains(map.value(QStringLiteral("docNumber")).toString()),
                 qPrintable(text));
        QVERIFY2(text.contains(map.value(QStringLiteral("fiscalCode")).toString()),
                 qPrintable(text));
    }
    // The item's name is shown as text, not as markup; its codes by their names.
    const auto shownWhole = [view]() {
        return ledgerlytest::pageLines(view->document()).join(QLatin1Char('\n'));
    };
    QVERIFY2(shownWhole().contains(QLatin1String("<b>x</b>")), qPrintable(view->toHtml()));
    for (const QString &name : {QStringLiteral("НДС 20%"), QStringLiteral("ТОВАР, ПОЛНЫЙ РАСЧЕТ"),
                                QStringLiteral("Приход")})
        QVERIFY2(shownWhole().contains(name), qPrintable(name));
    for (const char *key : {"vatRate", "paymentType", "operations"})
        QVERIFY2(!shownWhole().contains(QLatin1String(key)), key);
    QVERIFY(ledgerlytest::shot(window_.get(), QStringLiteral("last-document")));

    // The page goes to the log line by line, each line cut as outside input: an item name of
    // 300 000 characters is logged with its size, not whole.
    {
        QVariantMap receipt = maps.last();
        QVariantList operations = receipt.value(QStringLiteral("operations")).toList();
        QVERIFY(!operations.isEmpty());
        QVariantMap item = operations.first().toMap();
        const QString name(300000, QChar(0x42F));
        item.insert(QStringLiteral("name"), name);
        operations[0] = item;
        receipt.insert(QStringLiteral("operations"), operations);
        const QString cut = QStringLiteral("\u2026(");
        const auto cuts = [&cut]() {
            return ledgerlytest::readAll(ledgerlytest::programLogPath()).count(cut);
        };
        const qsizetype before = cuts();
        QMetaObject::invokeMethod(window_.get(), "onDocumentCreated", Q_ARG(QVariantMap, receipt));
        QVERIFY(shownWhole().contains(name));
        // Cut twice: in the document's map, then in its page.
        QTRY_VERIFY_WITH_TIMEOUT(cuts() >= before + 2, WAIT_MS);
        QVERIFY(!ledgerlytest::readAll(ledgerlytest::programLogPath())
                     .contains(QString(2049, QChar(0x42F))));
    }

    // Maps without a document change nothing.
    const QString shown = view->toHtml();
    for (const QVariantMap &map :
         {QVariantMap{{"type", 99}, {"docNumber", 5}}, QVariantMap{{"docNumber", 5}}}) {
        QMetaObject::invokeMethod(window_.get(), "onDocumentCreated", Q_ARG(QVariantMap, map));
        QCOMPARE(view->toHtml(), shown);
    }
    widget->onHtmlReportCreated(QStringLiteral("<p>Отчет</p>"));
    QCOMPARE(view->toPlainText(), QStringLiteral("Отчет"));
}

void TestLedgerlyMainWindow::actionsByRule_data()
{
    QTest::addColumn<quint32>("permissions");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("fiscalised");
    QTest::addColumn<bool>("open");

    QList<QPair<QString, quint32>> sets = {{"none", 0}, {"all", 0x1FFF}};
    for (int bit = 0; bit < 13; ++bit)
        sets << qMakePair(QStringLiteral("bit %1").arg(bit), quint32(1) << bit);
    struct Who
    {
        const char *name;
        int id;
        const char *login;
    };
    for (int phase : {1, 3, 7, 15, 0}) {
        for (bool fiscalised : {false, true}) {
            for (bool open : {false, true}) {
                const QString state = QStringLiteral("phase %1 %2 %3")
                                          .arg(phase)
                                          .arg(fiscalised ? "fiscalised" : "unregistered")
                                          .arg(open ? "open" : "closed");
                for (const auto &set : sets)
                    QTest::addRow("%s, %s", qPrintable(set.first), qPrintable(state))
                        << set.second << 5 << QStringLiteral("c5") << phase << fiscalised << open;
                for (const Who &who : {Who{"su by id", 20, "x20"}, Who{"su by login", 7, "su"}})
                    QTest::addRow("%s, %s", who.name, qPrintable(state))
                        << quint32(1) << who.id << QString::fromLatin1(who.login) << phase
                        << fiscalised << open;
            }
        }
    }
}

void TestLedgerlyMainWindow::actionsByRule()
{
    QFETCH(quint32, permissions);
    QFETCH(int, id);
    QFETCH(QString, login);
    QFETCH(int, phase);
    QFETCH(bool, fiscalised);
    QFETCH(bool, open);
    QVERIFY(window_);

    CashboxStatusWrapper relay(nullptr);
    QSignalSpy changed(&relay, &CashboxStatusWrapper::statusChanged);
    SessionWrapper::setCashier(ledgerlytest::CashierDaemon::makeCashier(
        id, QStringLiteral("Кассир"), login, QStringLiteral("pw"), 1234, permissions));
    CashboxStatusWrapper::setStatus(makeStatus(phase, fiscalised, open, true, 0));
    QTRY_VERIFY(!changed.isEmpty());

    const bool super = id == 20 || login == QLatin1String("su");
    const bool isFiscalised = fiscalised && phase > 2;
    QStringList expected = {"actionLogs", "actionShowStatus", "actionShowLastTicket"};
    for (const Rule &rule : RULES) {
        const bool permitted = super || (permissions & rule.anyOf);
        const bool shiftOk = rule.shift < 0 || (rule.shift == 1) == (open && phase);
        if (permitted && (!rule.fiscalised || isFiscalised) && (!rule.phase3 || phase == 3)
            && shiftOk)
            expected << QString::fromLatin1(rule.action);
    }
    QCOMPARE(ledgerlytest::enabledActions(window_.get()), sorted(expected));
    QCOMPARE(ALL_ACTIONS.size(), 17);

    const QString state = label(0)->text();
    if (phase == 1)
        QCOMPARE(state, QStringLiteral("ККТ не фискализована"));
    else if (phase == 3)
        // The status gives no open time: no duration follows.
        QCOMPARE(state, open ? QStringLiteral("Смена открыта") : QStringLiteral("Смена закрыта"));
    else
        QCOMPARE(state, QStringLiteral("Архив ФН закрыт"));

    // The cleaning of a debug storage follows the storage alone.
    changed.clear();
    CashboxStatusWrapper::setStatus(makeStatus(phase, fiscalised, open, false, 0));
    QTRY_VERIFY(!changed.isEmpty());
    QVERIFY(window_->findChild<QAction *>(QStringLiteral("actionCleanMgm"))->isEnabled());
}

void TestLedgerlyMainWindow::logsDialog()
{
    QVERIFY(window_);
    DaemonFixture &fx = daemon_.fx();
    auto *action = window_->findChild<QAction *>(QStringLiteral("actionLogs"));

    // Without log files: the size line says so, and Close leaves.
    {
        QTemporaryDir empty;
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", empty.path().toUtf8());
        ledgerlytest::ModalAnswerer answer;
        QString title;
        QString size;
        answer.run([&](QWidget *w) {
            title = w->windowTitle();
            LEDGERLY_HAS_CHILDREN(QLabel, w, {"lbLogsSize"});
            size = w->findChild<QLabel *>(QStringLiteral("lbLogsSize"))->text();
            closeDialog(w);
        });
        action->trigger();
        qputenv("XDG_DATA_HOME", data);
        QVERIFY(answer.waitDone());
        QCOMPARE(title, QStringLiteral("Отправка логов"));
        QCOMPARE(size, QStringLiteral("Текущий размер логов: нет данных"));
    }

    // The mail: first refused by the recipient, then sent.
    const ledgerlytest::TestCertificates certs = [this]() {
        ledgerlytest::TestCertificates c;
        c.make(root_.filePath(QStringLiteral("certs")));
        return c;
    }();
    for (bool refuse : {true, false}) {
        ledgerlytest::SmtpTestServer server;
        ledgerlytest::SmtpTestServer::Options options;
        options.mode = QStringLiteral("tls");
        options.cert = certs.serverCert;
        options.key = certs.serverKey;
        options.user = QStringLiteral("support-user");
        options.password = QStringLiteral("Mail-Secret-7391");
        options.refuseRcpt = refuse;
        QVERIFY(server.start(options, root_.filePath(QStringLiteral("mail.jsonl"))));
        fx.inDataLocation([&]() {
            QSettings settings(SendMailHelper::settingsPath(), QSettings::IniFormat);
            settings.beginGroup(QLatin1String(SendMailHelper::SETTINGS_GROUP));
            settings.setValue("host", "127.0.0.1");
            settings.setValue("port", server.port());
            settings.setValue("ssl", true);
            settings.setValue("auth", true);
            settings.setValue("user", options.user);
            settings.setValue("password", options.password);
            settings.setValue("caFile", certs.caFile);
        });
        ledgerlytest::ModalAnswerer answer;
        QString size;
        bool enabledAfter = false;
        QString kept;
        QDialog *dialog = nullptr;
        answer.run([&](QWidget *w) {
            dialog = qobject_cast<QDialog *>(w);
            QVERIFY2(qobject_cast<LogsDialog *>(w), w->metaObject()->className());
            LEDGERLY_HAS_CHILDREN(QLabel, w, {"lbLogsSize"});
            LEDGERLY_HAS_CHILDREN(QPlainTextEdit, w, {"plainTextEdit"});
            LEDGERLY_HAS_CHILDREN(QToolButton, w, {"toolButton"});
            size = w->findChild<QLabel *>(QStringLiteral("lbLogsSize"))->text();
            auto *edit = w->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"));
            QTest::keyClicks(edit, QStringLiteral("Till 3: receipts stuck"));
            if (!refuse)
                QVERIFY(ledgerlytest::shot(w, QStringLiteral("logs")));
            QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("toolButton")),
                              Qt::LeftButton);
            QVERIFY(!w->isEnabled());
        });
        if (refuse) {
            answer.press(QMessageBox::Ok);
            answer.run([&](QWidget *w) {
                enabledAfter = w->isEnabled();
                LEDGERLY_HAS_CHILDREN(QPlainTextEdit, w, {"plainTextEdit"});
                kept =
                    w->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit"))->toPlainText();
                closeDialog(w);
            });
        }
        fx.inDataLocation([&]() { action->trigger(); });
        QVERIFY(answer.waitDone(WAIT_MS));
        QVERIFY2(size.startsWith(QStringLiteral("Текущий размер логов: "))
                     && !size.contains(QStringLiteral("нет данных")),
                 qPrintable(size));
        if (refuse) {
            QCOMPARE(answer.boxes().size(), 1);
            QCOMPARE(answer.boxes().at(0).title, QStringLiteral("Отправка логов"));
            QCOMPARE(answer.boxes().at(0).text, QStringLiteral("Mail sending failed"));
            QVERIFY(enabledAfter);
            QCOMPARE(kept, QStringLiteral("Till 3: receipts stuck"));
            QCOMPARE(server.mails().size(), 0);
        } else {
            QVERIFY(answer.boxes().isEmpty());
            QCOMPARE(server.mails().size(), 1);
            const QByteArray data = ledgerlytest::SmtpTestServer::dataOf(server.mails().first());
            QVERIFY(data.contains("application/zip") || data.contains(".zip"));
        }
        Q_UNUSED(dialog);
    }
}

void TestLedgerlyMainWindow::noSecret()
{
    DaemonFixture &fx = daemon_.fx();
    const QByteArray password = fx.suPassword().toUtf8();
    const QByteArray basic = QByteArray("su:" + password).toBase64();
    for (const QByteArray &secret : {password, basic}) {
        QCOMPARE(ledgerlytest::filesHolding(AppDirectories().logsPath(), secret), QStringList());
        QVERIFY(!fx.daemonLog().toUtf8().contains(secret));
        QVERIFY(!fx.daemonOutput().toUtf8().contains(secret));
    }
}

QTEST_MAIN(TestLedgerlyMainWindow)
#include "tst_ledgerlymainwindow.moc"
