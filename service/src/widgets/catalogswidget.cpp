#include "widgets/catalogswidget.h"

#include "data/cashier.h"
#include "fr/frwrapper.h"
#include "ui_catalogswidget.h"

#include <QMessageBox>

CatalogsWidget::CatalogsWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::CatalogsWidget)
{
    ui->setupUi(this);
    ui->sbNumber->setMinimum(1);
    connect(ui->pbRead, &QPushButton::released, this, &CatalogsWidget::read);
    connect(ui->pbWrite, &QPushButton::released, this, &CatalogsWidget::write);
}

CatalogsWidget::~CatalogsWidget()
{
    delete ui;
}

void CatalogsWidget::on_cbCatalogType_currentIndexChanged(int index)
{
    if (index == CASHIER_CATALOGUE)
        ui->sbNumber->setMaximum(CASHIER_MAXIMUM);
    ui->stackedWidget->setCurrentIndex(index);
}

void CatalogsWidget::read()
{
    if (!fsWrapper_)
        return;
    const int type = ui->cbCatalogType->currentIndex();
    QByteArray record;
    if (fsWrapper_->readDirectory(quint8(type), quint8(ui->sbNumber->value()), record)
        != fs::REP_OK) {
        QMessageBox::critical(this, tr("Чтение данных из справочника"), tr("Ошибка чтения данных"),
                              QMessageBox::Ok);
        return;
    }
    if (type != CASHIER_CATALOGUE)
        return;
    // A record of another size leaves the cashier empty, and the editor shows it so.
    Cashier cashier;
    cashier.parse(record);
    ui->pageCashier->setCashier(cashier);
}

void CatalogsWidget::write()
{
    if (!fsWrapper_)
        return;
    const int type = ui->cbCatalogType->currentIndex();
    // The cashier record carries its number in its first byte, from the editor.
    const QByteArray record =
        type == CASHIER_CATALOGUE ? ui->pageCashier->cashier().toCatalogRecord() : QByteArray();
    const QString title = tr("Запись данных в справочник");
    if (fsWrapper_->writeDirectory(quint8(type), record) != fs::REP_OK)
        QMessageBox::critical(this, title, tr("Ошибка записи данных"), QMessageBox::Ok);
    else
        QMessageBox::information(this, title, tr("Успешно!"), QMessageBox::Ok);
}
