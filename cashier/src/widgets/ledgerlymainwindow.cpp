/*
 * Runs the login as a modal dialog before the window is usable, then turns three inputs into what
 * the cashier sees: the register's status, the logged-in cashier and the documents that dialogs
 * create. Status and cashier changes arrive as signals and go through recalcMenu, which decides
 * from both together which actions are enabled. The action slots open modal dialogs or a receipt
 * screen in the MDI area, and created documents come back to onDocumentCreated, which puts them
 * into the last-document dock. The order in the constructor matters: login, connections, labels,
 * first refresh, and then the documents whose outcome is still unknown.
 */
#include "widgets/ledgerlymainwindow.h"

#include <memory>

#include "data/cashier.h"
#include "handlers/approothandler.h"
#include "handlers/fiscaldocumentids.h"
#include "ui_ledgerlymainwindow.h"
#include "widgets/calcreportdialog.h"
#include "widgets/cashiersdialog.h"
#include "widgets/cashopsdialog.h"
#include "widgets/closefsdialog.h"
#include "widgets/cycleclosedialog.h"
#include "widgets/cycleopendialog.h"
#include "widgets/dialogsupport.h"
#include "widgets/fiscalizationdialog.h"
#include "widgets/lastticketwidget.h"
#include "widgets/logindialog.h"
#include "widgets/logsdialog.h"
#include "widgets/mgmclearingdialog.h"
#include "widgets/ofdsettingsdialog.h"
#include "widgets/receiptwidget.h"
#include "widgets/reportsdialog.h"
#include "widgets/statisticsdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>

namespace {

// The delay in milliseconds between a rejected login and close(). The close has to come from the
// event loop, after the constructor has returned.
constexpr int CLOSE_AFTER_REJECT_MS = 100;

// The storage's warning bits in display order; these words are not translated.
const struct
{
    // Tested as a mask, so several rows can apply at once. The order of the rows is the order of
    // the texts in the status bar.
    quint32 bit;
    const char *text;
} WARNINGS[] = {
    {0x01, "РЕСУРС ФН МЕНЕЕ 3 ДНЕЙ"},
    {0x02, "РЕСУРС ФН МЕНЕЕ 30 ДНЕЙ"},
    {0x04, "ПАМЯТЬ ФН ЗАПОЛНЕНА"},
    {0x08, "ОФД НЕ ОТВЕЧАЕТ"},
};

} // namespace

// After a rejected login the constructor returns early: the three label pointers stay null,
// loggedIn_ stays false and the status and session signals are not connected. Code that can run in
// that state must not touch the labels.
LedgerlyMainWindow::LedgerlyMainWindow(QWidget *parent)
    : QMainWindow(parent),
      ui(new Ui::LedgerlyMainWindow),
      handler_(new AppRootHandler(this)),
      status_(new CashboxStatusWrapper(this)),
      session_(new SessionWrapper(this))
{
    // Besides building the form, setupUi connects the on_<action>_triggered slots by object name.
    // Renaming an action in the form or a slot here breaks that link at run time without a build
    // error.
    ui->setupUi(this);

    LoginDialog dialog(this);
    dialog.setWindowTitle(tr("Авторизация"));
    // Centred on all screens together; Qt 6 has no desktop widget.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    dialog.move((desktop.width() - dialog.width()) / 2, (desktop.height() - dialog.height()) / 2);
    qWarning() << width() << dialog.width() << height() << dialog.height();

    // closeEvent finds loggedIn_ false on this path and lets the window go without a question.
    if (dialog.exec() != QDialog::Accepted) {
        QTimer::singleShot(CLOSE_AFTER_REJECT_MS, this, &QWidget::close);
        return;
    }

    // Connected only after the login, because updateStatus and updateSession write to labels that
    // do not exist while the login dialog runs its own event loop.
    connect(ui->wStatus, &CashboxStatusWidget::needUpdate, handler_, &AppRootHandler::reloadStatus);
    connect(status_, &CashboxStatusWrapper::statusChanged, this, &LedgerlyMainWindow::updateStatus);
    connect(session_, &SessionWrapper::cashierChanged, this, &LedgerlyMainWindow::updateSession);

    QToolBar *bar = ui->toolBar;
    bar->addAction(ui->actionCycleOpen);
    bar->addAction(ui->actionCycleClose);
    bar->addSeparator();
    bar->addAction(ui->actionReceipt);
    bar->addAction(ui->actionCorrection);
    bar->addAction(ui->actionCashOps);
    bar->addSeparator();
    bar->addAction(ui->actionCalcReport);
    bar->addAction(ui->actionArchiveDocs);
    bar->addAction(ui->actionXReport);
    bar->addAction(ui->actionFsReport);
    bar->addSeparator();
    bar->addAction(ui->actionCashiers);
    bar->addSeparator();
    bar->addAction(ui->actionOfdConfig);
    bar->addSeparator();
    bar->addAction(ui->actionFiscalization);
    bar->addAction(ui->actionCloseFs);
    bar->addSeparator();
    bar->addAction(ui->actionCleanMgm);
    bar->addSeparator();
    bar->addAction(ui->actionLogs);

    stateLabel_ = new QLabel(this);
    statusBar()->addWidget(stateLabel_, 0);
    warningsLabel_ = new QLabel(this);
    statusBar()->addWidget(warningsLabel_, 0);
    cashierLabel_ = new QLabel(this);
    statusBar()->addPermanentWidget(cashierLabel_, 0);

    // Changes signalled during the login reached no slot of this window, so the first state is
    // read here by hand. Both calls need the labels created above.
    updateStatus();
    updateSession();
    // From here on closeEvent may ask about kept documents, also while they are being learnt.
    loggedIn_ = true;
    learnKeptDocuments();
}

// Works through signals: it disables the window, connects the possible answers, starts the handler
// and leaves the rest to them. The window is usable again only when keptDocumentsLearnt arrives,
// so the handler must end with that signal on failure too.
void LedgerlyMainWindow::learnKeptDocuments()
{
    // Damage counts as work even when the list of kept ids is empty; only an empty list without
    // damage skips the learning.
    if (FiscalDocumentIds::kept().isEmpty() && !FiscalDocumentIds::hasDamage())
        return;
    // Nothing is sent before the outcome of each kept document is known or asked.
    setEnabled(false);
    // Captured by value in the lambdas below, since they can run after this method has returned.
    const QString title = tr("Результат прошлой операции");
    // The connections hold for this learning only: a later log-in makes its own, so that no
    // notice is shown twice.
    const auto learning = std::make_shared<QList<QMetaObject::Connection>>();
    *learning << connect(handler_, &AppRootHandler::keptDocumentMade, this,
                         [this, title](const QString &text, const QVariantMap &document) {
                             // An empty map means there is a text to tell but no document to show.
                             // A document goes into the dock first, so it is already there while
                             // the notice is open.
                             if (!document.isEmpty())
                                 onDocumentCreated(document);
                             dialogsupport::showNotice(this, title, text);
                         });
    *learning << connect(
        handler_, &AppRootHandler::keptDocumentOpen, this,
        [this, title](const QString &text) { dialogsupport::showError(this, title, text); });
    // A kept operation found not made is offered; made only when the cashier chooses so.
    *learning << connect(
        handler_, &AppRootHandler::documentAsked, this,
        [this, title](const QString &text, const QString &goOn, const QString &stop) {
            // True stands for the first button text, here goOn, as in closeEvent. The answer goes
            // back to the handler, which asked through the signal and gets no return value from
            // it.
            handler_->chooseDocument(dialogsupport::askChoice(this, title, text, goOn, stop));
        });
    *learning << connect(
        handler_, &AppRootHandler::error, this,
        [this, title](const QString &text) { dialogsupport::showError(this, title, text); });
    *learning << connect(handler_, &AppRootHandler::keptDocumentsLearnt, this, [this, learning]() {
        // The list also holds the connection of this very slot, so the cleanup runs once per
        // learning. The shared pointer in the lambda keeps the list alive until then.
        for (const QMetaObject::Connection &connection : *learning)
            disconnect(connection);
        setEnabled(true);
    });
    // Started last: an answer given during this call already finds its slot connected and the list
    // of connections complete.
    handler_->learnKept();
}

void LedgerlyMainWindow::closeEvent(QCloseEvent *event)
{
    // The conditions are checked from left to right, so the question appears only for a logged-in
    // cashier with at least one kept id. Damage alone, which does start the learning at login,
    // raises no question here.
    if (loggedIn_ && !FiscalDocumentIds::kept().isEmpty()
        && !dialogsupport::askChoice(
            this, tr("Закрытие программы"),
            tr("Результат последней операции неизвестен. Программа выяснит его при следующем "
               "входе, повторять операцию до этого не нужно. Закрыть программу?"),
            tr("Закрыть"), tr("Не закрывать"))) {
        // An ignored close event keeps the window open; the base class must not see it afterwards.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

LedgerlyMainWindow::~LedgerlyMainWindow()
{
    // The form object is no QObject child and needs its own delete. The handler and both wrappers
    // have this window as parent and are deleted by Qt.
    delete ui;
}

// Called for a status change as well as for a cashier change, because most actions depend on both.
// It reads fresh copies each time and sets the actions from scratch, so the order of the two
// signals does not matter.
void LedgerlyMainWindow::recalcMenu()
{
    const Cashier cashier = SessionWrapper::cashier();
    const CashboxStatus status = CashboxStatusWrapper::status();
    const FsFullStatus fs = status.fs();
    const bool phase3 = fs.status().phase() == 3;
    const bool fiscalized = status.isFiscalized();
    const bool open = status.cycleIsOpen();
    const auto can = [&cashier](Cashier::Permission permission) {
        return cashier.hasPermission(permission);
    };
    // Both are needed: a fiscalized register in phase 4 is not working, yet actionArchiveDocs
    // below stays enabled for it, as that one asks only for fiscalized.
    const bool working = fiscalized && phase3;

    // Opening and closing exclude each other. With both permissions, a working register and a
    // closed shift, this action is enabled and actionCycleClose is not; once the shift is open it
    // is the reverse.
    ui->actionCycleOpen->setEnabled(can(Cashier::CycleOpen) && working && !open);
    ui->actionCycleClose->setEnabled(can(Cashier::CycleClose) && working && open);
    // One of the two permissions is enough to open the screen, so an enabled action does not mean
    // that the cashier may make both kinds of receipt.
    ui->actionReceipt->setEnabled((can(Cashier::Receipts) || can(Cashier::ReturnReceipts))
                                  && working && open);
    ui->actionCorrection->setEnabled((can(Cashier::Corrections) || can(Cashier::ReturnCorrections))
                                     && working && open);
    // There is no separate permission for cash operations here: the right to open or to close a
    // shift grants them.
    ui->actionCashOps->setEnabled((can(Cashier::CycleClose) || can(Cashier::CycleOpen)) && working
                                  && open);
    ui->actionCalcReport->setEnabled(can(Cashier::Reports) && working);
    ui->actionArchiveDocs->setEnabled(can(Cashier::Reports) && fiscalized);
    ui->actionXReport->setEnabled(can(Cashier::Reports) && working && open);
    ui->actionFsReport->setEnabled(can(Cashier::Reports) && working);
    ui->actionCashiers->setEnabled(can(Cashier::Settings));
    ui->actionOfdConfig->setEnabled(can(Cashier::Settings));
    // Depends on the permission alone, so it is enabled in phase 1 as well as in phase 3.
    ui->actionFiscalization->setEnabled(can(Cashier::Fiscalization));
    ui->actionCloseFs->setEnabled(can(Cashier::Fiscalization) && working);
    // Depends on the storage alone, neither on the cashier nor on the phase.
    ui->actionCleanMgm->setEnabled(!fs.isRelease());
}

void LedgerlyMainWindow::updateStatus()
{
    recalcMenu();
    const FsStatus fs = CashboxStatusWrapper::status().fs().status();
    const quint8 phase = fs.phase();
    // The order of the branches carries meaning: the second test for phase 3 is reached only with
    // a closed shift, and the last branch takes phases above 3.
    if (phase <= 2)
        stateLabel_->setText(tr("ККТ не фискализована"));
    else if (phase == 3 && CashboxStatusWrapper::status().cycleIsOpen())
        // Without a known open time the text ends after its words.
        stateLabel_->setText(tr("Смена открыта %1").arg(status_->cycleOpenedHours()).trimmed());
    else if (phase == 3)
        stateLabel_->setText(tr("Смена закрыта"));
    else
        stateLabel_->setText(tr("Архив ФН закрыт"));

    QStringList warnings;
    // Warnings of 0x09, for example, match the rows 0x01 and 0x08 and give their two texts joined
    // by a comma. With no bit set the list is empty and the label is cleared.
    for (const auto &warning : WARNINGS) {
        if (fs.warnings() & warning.bit)
            warnings << QString::fromUtf8(warning.text);
    }
    warningsLabel_->setText(warnings.join(QStringLiteral(", ")));
}

// A different cashier can have different permissions, so the actions are recalculated along with
// the name.
void LedgerlyMainWindow::updateSession()
{
    recalcMenu();
    cashierLabel_->setText(session_->cashierName());
}

// The dock is shown even if the cashier had closed it, and also when the map yields no document
// and the earlier page stays.
void LedgerlyMainWindow::onDocumentCreated(QVariantMap data)
{
    ui->wLastTicket->onDocumentCreated(data);
    ui->dwLastTicket->show();
}

void LedgerlyMainWindow::on_actionLogs_triggered()
{
    LogsDialog dialog(this);
    dialog.exec();
}

// The slots below are filled by the windows that the actions open.
void LedgerlyMainWindow::on_actionCycleClose_triggered()
{
    // The dialog lives on the stack and exec() blocks until it closes, so the connection has to be
    // made before exec() and ends with the dialog. The document reaches the dock while the dialog
    // is still running. The other document dialogs below follow the same pattern.
    CycleCloseDialog dialog(this);
    connect(&dialog, &CycleCloseDialog::documentCreated, this,
            &LedgerlyMainWindow::onDocumentCreated);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionCycleOpen_triggered()
{
    CycleOpenDialog dialog(this);
    connect(&dialog, &CycleOpenDialog::documentCreated, this,
            &LedgerlyMainWindow::onDocumentCreated);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionCalcReport_triggered()
{
    CalcReportDialog dialog(this);
    connect(&dialog, &CalcReportDialog::documentCreated, this,
            &LedgerlyMainWindow::onDocumentCreated);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionFsReport_triggered()
{
    // The flag is what separates this report from the X report, which passes true to the same
    // dialog.
    StatisticsDialog dialog(false, this);
    // The report replaces the view; the dock is not shown for it.
    connect(&dialog, &StatisticsDialog::htmlReportCreated, ui->wLastTicket,
            &LastTicketWidget::onHtmlReportCreated);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionXReport_triggered()
{
    StatisticsDialog dialog(true, this);
    // The report replaces the view; the dock is not shown for it.
    connect(&dialog, &StatisticsDialog::htmlReportCreated, ui->wLastTicket,
            &LastTicketWidget::onHtmlReportCreated);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionArchiveDocs_triggered()
{
    ReportsDialog dialog(this);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionCorrection_triggered()
{
    openReceiptScreen(true);
}

void LedgerlyMainWindow::on_actionReceipt_triggered()
{
    openReceiptScreen(false);
}

void LedgerlyMainWindow::on_actionFiscalization_triggered()
{
    FiscalizationDialog dialog(this);
    connect(&dialog, &FiscalizationDialog::documentCreated, this,
            &LedgerlyMainWindow::onDocumentCreated);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionCloseFs_triggered()
{
    CloseFsDialog dialog(this);
    connect(&dialog, &CloseFsDialog::documentCreated, this, &LedgerlyMainWindow::onDocumentCreated);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionShowStatus_triggered()
{
    // Brings the dock back after it was closed. recalcMenu leaves this action alone, so it does
    // not depend on permissions or on the register's state.
    ui->dwStatus->show();
}

void LedgerlyMainWindow::on_actionShowLastTicket_triggered()
{
    ui->dwLastTicket->show();
}

void LedgerlyMainWindow::on_actionCashiers_triggered()
{
    CashiersDialog dialog(this);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionOfdConfig_triggered()
{
    OfdSettingsDialog dialog(this);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionCleanMgm_triggered()
{
    MgmClearingDialog dialog(this);
    dialog.exec();
}

void LedgerlyMainWindow::on_actionCashOps_triggered()
{
    // No document signal is connected here, so this dialog leaves the last-document dock as it
    // was.
    CashOpsDialog dialog(this);
    dialog.exec();
}

// Opens the receipt screen of the kind asked for: one receipt screen at a time in the MDI
// area. The open screen of the same kind is made active; one of the other kind is closed,
// unless a receipt of it is on its way: then it is made active and stays.
void LedgerlyMainWindow::openReceiptScreen(bool correction)
{
    const QList<QMdiSubWindow *> windows = ui->mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *window : windows) {
        // The cast gives null for subwindows that hold some other widget; those are passed over
        // and stay open.
        auto *screen = qobject_cast<ReceiptWidget *>(window->widget());
        if (screen == nullptr)
            continue;
        // With a correction screen open and a plain receipt asked for, a busy screen is brought to
        // the front and the request ends there; an idle one is closed below and replaced.
        if (screen->isCorrection() == correction || screen->isBusy()) {
            ui->mdiArea->setActiveSubWindow(window);
            return;
        }
        window->close();
        // At most one receipt screen exists, so there is no need to look further. The list is a
        // copy and is not changed by the close.
        break;
    }
    auto *screen = new ReceiptWidget(correction, ui->mdiArea);
    connect(screen, &ReceiptWidget::documentCreated, this, &LedgerlyMainWindow::onDocumentCreated);
    // Both signals end in the same slot, so a named document replaces the page in the dock just as
    // a created one does.
    connect(screen, &ReceiptWidget::documentNamed, this, &LedgerlyMainWindow::onDocumentCreated);
    screen->setWindowTitle(correction ? tr("Чек коррекции") : tr("Чек"));
    // The area wraps the screen in a subwindow, which becomes its parent and owner in place of the
    // area given above.
    QMdiSubWindow *window = ui->mdiArea->addSubWindow(screen);
    // A subwindow added to an area that is already visible stays hidden until it is shown.
    window->show();
}
