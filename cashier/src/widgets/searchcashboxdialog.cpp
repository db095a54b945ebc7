/*
 * Connects a finder to a progress bar and a list: the finder's signals move the bar, and on each
 * change the model is refilled from the finder's current result. A double-click writes the row's
 * address and port through CashboxConnectionCfg and accepts the dialog.
 */
#include "widgets/searchcashboxdialog.h"

#include "client/cashboxconnectioncfg.h"
#include "ui_searchcashboxdialog.h"
#include "utils/cashboxfinder.h"
#include "widgets/cashboxeslistmodel.h"
#include "widgets/screenfit.h"

#include <QCloseEvent>
#include <QTimer>

SearchCashboxDialog::SearchCashboxDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::SearchCashboxDialog),
      finder_(new CashboxFinder(this)),
      model_(new CashboxesListModel(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    ui->progressBar->setValue(0);
    connect(finder_, &CashboxFinder::sendProgressRange, ui->progressBar, &QProgressBar::setRange);
    connect(finder_, &CashboxFinder::sendProgressValue, ui->progressBar, &QProgressBar::setValue);
    connect(finder_, &CashboxFinder::cashboxesChanged, this,
            &SearchCashboxDialog::onCashboxesChanged);
    ui->listView->setModel(model_);
    // Started from the event loop, once the connections above and the model are in place. With
    // finder_ as the context, a dialog destroyed within the 50 ms starts no search.
    QTimer::singleShot(50, finder_, &CashboxFinder::init);
}

SearchCashboxDialog::~SearchCashboxDialog()
{
    delete ui;
}

void SearchCashboxDialog::closeEvent(QCloseEvent *event)
{
    finder_->release();
    QDialog::closeEvent(event);
}

void SearchCashboxDialog::onCashboxesChanged()
{
    model_->reload(finder_->cashboxes());
}

void SearchCashboxDialog::on_listView_doubleClicked(const QModelIndex &index)
{
    const QVariantMap entry = model_->item(index);
    // An index with no entry behind it leaves the settings unchanged and the dialog open.
    if (entry.isEmpty())
        return;
    CashboxConnectionCfg cfg(nullptr);
    cfg.setCashboxHost(entry.value(QStringLiteral("ip")).toString().trimmed());
    cfg.setCashboxPort(static_cast<quint16>(entry.value(QStringLiteral("http")).toUInt()));
    accept();
}
