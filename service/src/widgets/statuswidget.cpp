/*
 * Queries the register through FsWrapper and appends the answers to one text browser, so results
 * pile up in the order the buttons are pressed. The usual path is wrapper call, filled data
 * object, toHtml, insert, with fail as the other branch. Cleaning the storage differs: it changes
 * the register's state and reports in a box. Without a wrapper the buttons have no effect.
 */
#include "widgets/statuswidget.h"

#include "data/cashstatusdata.h"
#include "data/modeldata.h"
#include "data/regdata.h"
#include "fr/frwrapper.h"
#include "fs/cyclestatus.h"
#include "fs/fscounters.h"
#include "fs/fsfullstatus.h"
#include "fs/fslifetime.h"
#include "fs/fsstatus.h"
#include "ui_statuswidget.h"

#include <QDebug>
#include <QMessageBox>

namespace {

// Shared by the short and the full status request; unlike the other titles and texts, these two do
// not pass through tr.
const QString STATUS_TITLE = QStringLiteral("Чтение состояния ФН");
const QString STATUS_TEXT = QStringLiteral("Ошибка чтения состояния ФН");

} // namespace

StatusWidget::StatusWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::StatusWidget)
{
    ui->setupUi(this);
}

StatusWidget::~StatusWidget()
{
    delete ui;
}

// Inserts at the browser's text cursor and leaves the earlier content in place.
void StatusWidget::insert(const QString &html)
{
    ui->textBrowser->insertHtml(html);
}

// Joins the lines first so that the browser parses them as one HTML fragment. Outside preformatted
// text a newline shows as a space, so visible breaks must come from the tags.
void StatusWidget::insert(const QStringList &lines)
{
    insert(lines.join(QLatin1Char('\n')));
}

void StatusWidget::fail(const QString &title, const QString &text)
{
    QMessageBox::critical(this, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void StatusWidget::on_pbGetSerial_released()
{
    if (!fsWrapper_)
        return;
    ModelData model;
    if (fsWrapper_->readModelData(model) == fs::REP_OK)
        insert(model.toHtml(false));
    else
        fail(tr("Чтение ЗН ККТ"), tr("Ошибка чтения ЗН ККТ"));
}

void StatusWidget::on_pbFirmware_released()
{
    if (!fsWrapper_)
        return;
    QString version;
    if (fsWrapper_->readFirmwareVersion(version) == fs::REP_OK)
        insert(QStringLiteral("<p><pre>Версия ПО: %1</pre><p>").arg(version));
    else
        fail(tr("Чтение версии ПО ККТ"), tr("Ошибка чтения версии ПО ККТ"));
}

void StatusWidget::on_pbStatus_released()
{
    if (!fsWrapper_)
        return;
    std::optional<FsStatus> status;
    // The code and the optional are both tested: a reply can only be dereferenced when the
    // optional holds a value.
    if (fsWrapper_->getFsStatus(status) == fs::REP_OK && status)
        insert(status->toHtml());
    else
        fail(STATUS_TITLE, STATUS_TEXT);
}

void StatusWidget::on_pbCycle_released()
{
    if (!fsWrapper_)
        return;
    std::optional<CycleStatus> cycle;
    if (fsWrapper_->getCycleStatus(cycle) == fs::REP_OK && cycle)
        insert(cycle->toHtml());
    else
        fail(tr("Чтение состояния смены ФН"), tr("Ошибка чтения состояния смены ФН"));
    QDateTime opened;
    QDateTime closed;
    // Runs even when the cycle status has failed, and its own result is not checked. The two times
    // go to the log only; an invalid one prints as an empty string.
    fsWrapper_->readCycleDts(opened, closed);
    qWarning().noquote() << "Shift opened" << opened.toString(Qt::ISODate) << "closed"
                         << closed.toString(Qt::ISODate);
}

// Common body of the two counter buttons, which pass type 0 and type 1.
void StatusWidget::counters(quint8 type)
{
    if (!fsWrapper_)
        return;
    // This local hides the method of the same name for the rest of the body.
    FsCounters counters;
    if (fsWrapper_->getCounters(type, counters) == fs::REP_OK)
        insert(counters.toHtml());
    else
        fail(tr("Чтение счетчиков ККТ"), tr("Ошибка чтения счетчиков ККТ"));
}

void StatusWidget::on_pbCycleCounters_released()
{
    counters(0);
}

void StatusWidget::on_pbFiscCounters_released()
{
    counters(1);
}

void StatusWidget::on_pbRegData_released()
{
    if (!fsWrapper_)
        return;
    const QString title = tr("Запрос параметров регистрации/перерегистрации ККТ");
    const QString text = tr("ККТ не активирована");
    std::optional<FsLifeTime> lifeTime;
    // The registration count has to come first, since it is the number of the registration to
    // read: with a count of 3, number 3 is requested. Failure of either step shows the same box.
    if (fsWrapper_->getFsLifeTime(lifeTime) != fs::REP_OK || !lifeTime) {
        fail(title, text);
        return;
    }
    RegData data;
    if (fsWrapper_->readRegData(quint8(lifeTime->regsCount()), data) != fs::REP_OK) {
        fail(title, text);
        return;
    }
    insert(data.toHtml());
}

void StatusWidget::on_pbFullFsStatus_released()
{
    if (!fsWrapper_)
        return;
    FsFullStatus status;
    // The tab reads no registration first and so passes none (both words 0): the read leaves
    // out the notification state, which only a registration for marked goods has.
    const fs::RepCode code = fsWrapper_->getFullFsStatus(status, {}, RegistrationFlags1290(0));
    // A status that failed half-way still shows what was read before the failing step.
    insert(status.toHtml());
    // The error box follows the inserted text, so a failed read can leave partial output in the
    // browser as well as a message.
    if (code != fs::REP_OK)
        fail(STATUS_TITLE, STATUS_TEXT);
}

void StatusWidget::on_pbCleanFs_released()
{
    if (!fsWrapper_)
        return;
    // There is no HTML to show, so success is confirmed with a box of its own.
    if (fsWrapper_->cleanDebugFs() == fs::REP_OK)
        QMessageBox::information(this, tr("Очистка МГМ"), tr("Успешно"), QMessageBox::Ok,
                                 QMessageBox::NoButton);
    else
        fail(tr("Ошибка очистки МГМ"), tr("Ошибка очистки мгм"));
}

void StatusWidget::on_pbCashboxCash_released()
{
    if (!fsWrapper_)
        return;
    CashStatusData cash;
    if (fsWrapper_->readCashStatus(cash) == fs::REP_OK)
        insert(cash.toHtml());
    else
        fail(tr("Чтение информации о наличности"), tr("Ошибка чтения информации о наличности"));
}
