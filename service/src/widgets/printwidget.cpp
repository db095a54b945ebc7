#include "widgets/printwidget.h"

#include "fr/frwrapper.h"
#include "print/printbitmap.h"
#include "ui_printwidget.h"
#include "widgets/hexstringvalidator.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>

namespace {

// The raw command field: up to 768 hexadecimal characters, possibly none.
const int COMMAND_HEX_SIZE = 768;
// Bitmap rows are padded to 32 dots.
const int ROW_ALIGNMENT = 32;

const quint8 STYLE_BOLD = 0x01;
const quint8 STYLE_INVERT = 0x04;
const quint8 STYLE_DOUBLE = 0x08;
const quint8 STYLE_CUT = 0x10;

} // namespace

PrintWidget::PrintWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::PrintWidget)
{
    ui->setupUi(this);
    ui->leCmd->setValidator(new HexStringValidator(COMMAND_HEX_SIZE, false, true, this));
}

PrintWidget::~PrintWidget()
{
    delete ui;
}

quint8 PrintWidget::alignment() const
{
    return quint8(ui->cbJustify->currentIndex());
}

bool PrintWidget::cut() const
{
    return ui->cbCut->isChecked();
}

void PrintWidget::fail(const QString &title, const QString &text)
{
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
}

void PrintWidget::on_pbTab_released()
{
    ui->leText->setText(ui->leText->text() + QLatin1Char('\t'));
}

void PrintWidget::on_pbPrintLine_released()
{
    if (!fsWrapper_)
        return;
    quint8 style = 0;
    if (ui->cbBold->isChecked())
        style |= STYLE_BOLD;
    if (ui->cbInvert->isChecked())
        style |= STYLE_INVERT;
    if (ui->cbDouble->isChecked())
        style |= STYLE_DOUBLE;
    if (cut())
        style |= STYLE_CUT;
    if (fsWrapper_->printLine(qint8(ui->sbLineSpace->value()), qint8(alignment()),
                              qint8(ui->sbFont->value()), qint8(style), ui->leText->text())
        != fs::REP_OK)
        fail(tr("Печать строки"), tr(" ОШибка печати строки"));
}

void PrintWidget::on_pbPrinterCUt_released()
{
    if (!fsWrapper_)
        return;
    if (fsWrapper_->cutPaper() != fs::REP_OK)
        fail(tr("Обрезать ленту"), tr(" ОШибка обрезки"));
}

void PrintWidget::on_pbSendPrinterCmd_released()
{
    if (!fsWrapper_)
        return;
    // White space goes; any other character that is no hexadecimal digit is skipped.
    const QString text = ui->leCmd->text().simplified().remove(QLatin1Char(' '));
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (fsWrapper_->sendPrinterCmd(bytes) != fs::REP_OK)
        fail(tr("Команда принтеру"), tr(" Ошибка отправки команды принеру"));
}

void PrintWidget::on_pbPrintQr_released()
{
    if (!fsWrapper_)
        return;
    if (fsWrapper_->printQrCode(alignment(), cut(), ui->leQr->text()) != fs::REP_OK)
        fail(tr("Печать Qr кода"), tr(" ОШибка печати Qr кода"));
}

void PrintWidget::on_pbBarcode_released()
{
    if (!fsWrapper_)
        return;
    if (fsWrapper_->printBarcode(quint8(ui->cbBarcodeType->currentIndex()), alignment(), cut(),
                                 ui->leBarcode->text())
        != fs::REP_OK)
        fail(tr("Печать штрихкода"), tr(" ОШибка печати штрихкода"));
}

void PrintWidget::showImage()
{
    ui->lImage->setPixmap(QPixmap::fromImage(image_));
}

void PrintWidget::on_pbLoadImage_released()
{
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Загрузка картинки"), QDir::homePath(), tr("Изображения (*.png *.jpg *.bmp)"));
    image_ = QImage();
    if (!file.isEmpty())
        image_.load(file);
    if (image_.isNull())
        return;
    if (image_.width() > MAX_WIDTH) {
        image_ = image_.scaledToWidth(MAX_WIDTH, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_Mono);
    }
    showImage();
}

void PrintWidget::on_pbPrintImage_released()
{
    if (!fsWrapper_ || image_.isNull())
        return;
    const quint8 align = alignment();
    PrintBitmap bitmap(image_.width(), image_.height(), ROW_ALIGNMENT);
    while (bitmap.data().size() > MAX_BITMAP_BYTES) {
        // Three quarters at a time, down to one dot wide: a picture still too large there
        // cannot be printed, and nothing is sent.
        const int width = image_.width() * 3 / 4;
        if (width < 1) {
            fail(tr("Печать картинки"), tr(" ОШибка печати картинки"));
            return;
        }
        image_ = image_.scaledToWidth(width, Qt::FastTransformation);
        showImage();
        bitmap = PrintBitmap(image_.width(), image_.height(), ROW_ALIGNMENT);
    }
    for (int x = 0; x < image_.width(); ++x) {
        for (int y = 0; y < image_.height(); ++y) {
            const QRgb rgb = image_.pixel(x, y);
            if (qRed(rgb) == 0 && qGreen(rgb) == 0 && qBlue(rgb) == 0)
                bitmap.setPixel(x, y, true, ROW_ALIGNMENT);
        }
    }
    if (fsWrapper_->printImage(align, cut(), bitmap) != fs::REP_OK)
        fail(tr("Печать картинки"), tr(" ОШибка печати картинки"));
}
