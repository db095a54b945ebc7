#ifndef PRINTWIDGET_H
#define PRINTWIDGET_H

#include <QImage>
#include <QWidget>

class FsWrapper;
class PrintBitmap;
namespace Ui {
class PrintWidget;
}

// The print tab: tries the register's printer directly with a text block, a cut, a raw
// printer command, a QR code, a barcode and a picture, each one register command.
class PrintWidget : public QWidget
{
    Q_OBJECT
public:
    // The printer takes at most this much bitmap data, and pictures at most this wide.
    static constexpr int MAX_BITMAP_BYTES = 8000;
    static constexpr int MAX_WIDTH = 384;

    explicit PrintWidget(QWidget *parent = nullptr);
    ~PrintWidget() override;

    void setFsWrapper(FsWrapper *wrapper) { fsWrapper_ = wrapper; }
    FsWrapper *fsWrapper() const { return fsWrapper_; }

private slots:
    void on_pbTab_released();
    void on_pbPrintLine_released();
    void on_pbPrinterCUt_released();
    void on_pbSendPrinterCmd_released();
    void on_pbPrintQr_released();
    void on_pbBarcode_released();
    void on_pbLoadImage_released();
    void on_pbPrintImage_released();

private:
    quint8 alignment() const;
    bool cut() const;
    void showImage();
    void fail(const QString &title, const QString &text);

    Ui::PrintWidget *ui;
    FsWrapper *fsWrapper_ = nullptr;
    QImage image_;
};

#endif // PRINTWIDGET_H
