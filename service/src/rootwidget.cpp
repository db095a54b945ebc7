#include "rootwidget.h"

#include "fr/frwrapper.h"
#include "ui_rootwidget.h"
#include "utils/loghelpers.h"
#include "widgets/firmwarewidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const int PROGRESS_INTERVAL_MS = 1000;
// The frame a window manager puts around the window, until it tells its own: the sides and
// the title bar.
const QMargins GUESSED_FRAME(5, 35, 5, 5);

// At the window's first show: the form's size where it fits the screen's available area with
// the frame, else the window fitted and centred in that area, so that on a small screen the
// title bar's buttons are on it.
class FirstGeometryFit : public QObject
{
public:
    explicit FirstGeometryFit(QWidget *window)
        : QObject(window),
          window_(window)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The show event comes before the window is mapped: the first geometry is set there.
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            fit();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() const
    {
        const QScreen *screen = window_->screen();
        if (screen == nullptr)
            return;
        const QRect area = screen->availableGeometry();
        QMargins frame =
            window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
        if (frame.isNull())
            frame = GUESSED_FRAME;
        const QSize room = area.size().shrunkBy(frame);
        if (window_->width() <= room.width() && window_->height() <= room.height())
            return;
        window_->resize(window_->size().boundedTo(room));
        const QSize outer = window_->size().grownBy(frame);
        // A window's position is its frame's.
        window_->move(area.x() + qMax(0, (area.width() - outer.width()) / 2),
                      area.y() + qMax(0, (area.height() - outer.height()) / 2));
    }

    QWidget *window_;
};

} // namespace

RootWidget::RootWidget(QWidget *parent)
    : QWidget(parent, Qt::WindowFlags()),
      ui(new Ui::RootWidget),
      fsWrapper_(new FsWrapper(this)),
      progressTimer_(new QTimer(this))
{
    ui->setupUi(this);
    setWindowTitle(tr("Кельво ТОЛВА СЕРВИС [%1]").arg(QCoreApplication::applicationVersion()));
    connect(fsWrapper_, qOverload<bool, QString>(&FsWrapper::showLog), this,
            qOverload<bool, QString>(&RootWidget::showLog));
    connect(fsWrapper_, qOverload<QString>(&FsWrapper::showLog), this,
            qOverload<QString>(&RootWidget::showLog));
    connect(fsWrapper_, &FsWrapper::exchangeStarted, this, &RootWidget::onExchangeStarted);
    connect(fsWrapper_, &FsWrapper::exchangeFinished, this, &RootWidget::onExchangeFinished);
    ui->wPort->setFsWrapper(fsWrapper_);
    ui->tabCatalogs->setFsWrapper(fsWrapper_);
    ui->tabSettings->setFsWrapper(fsWrapper_);
    ui->tabStatus->setFsWrapper(fsWrapper_);
    ui->tabReports->setFsWrapper(fsWrapper_);
    ui->tabPrint->setFsWrapper(fsWrapper_);
    connect(progressTimer_, &QTimer::timeout, this, &RootWidget::progressTimeOut);
    progressTimer_->setInterval(PROGRESS_INTERVAL_MS);
    ui->progressBar->hide();
    connect(ui->tabSettings, &SettingsWidget::busy, this, &RootWidget::onExchangeStarted);
    connect(ui->tabSettings, &SettingsWidget::iddle, this, &RootWidget::onExchangeFinished);
    new FirstGeometryFit(this);
}

RootWidget::~RootWidget()
{
    delete ui;
}

void RootWidget::showLog(bool out, QString txt)
{
    QString dump;
    QDebug(&dump).noquote() << logbinary(QByteArray::fromHex(txt.toLatin1()), "UTF-8");
    // The dump goes into rich text: its bytes' text column must not become markup.
    ui->tbLog->append(
        QStringLiteral("<p> <font color=\"%1\"><pre>%2</pre></font></p>\n")
            .arg(out ? QStringLiteral("blue") : QStringLiteral("red"), dump.toHtmlEscaped()));
    ui->tbLog->moveCursor(QTextCursor::End);
}

void RootWidget::showLog(QString txt)
{
    ui->tbLog->append(txt);
}

void RootWidget::onExchangeStarted()
{
    ui->tabWidget->setEnabled(false);
    ui->wPort->setEnabled(false);
    ui->pbCancelDoc->setEnabled(false);
    ui->progressBar->show();
    ui->progressBar->setValue(0);
    progressTimer_->start();
}

void RootWidget::onExchangeFinished()
{
    ui->tabWidget->setEnabled(true);
    ui->wPort->setEnabled(true);
    ui->pbCancelDoc->setEnabled(true);
    ui->progressBar->hide();
    progressTimer_->stop();
}

void RootWidget::progressTimeOut()
{
    // A value above the range is ignored: the bar stays full.
    ui->progressBar->setValue(ui->progressBar->value() + 1);
}

void RootWidget::on_pbCancelDoc_released()
{
    if (!fsWrapper_)
        return;
    const QString title = tr("Отмена открытого документа");
    if (fsWrapper_->cancelDocument() == fs::REP_OK)
        QMessageBox::information(this, title, tr("Успешно!"), QMessageBox::Ok);
    else
        QMessageBox::critical(this, title, tr("Ошибка отмены открытого документа"),
                              QMessageBox::Ok);
}

void RootWidget::on_pbFirware_released()
{
    // The firmware widget works over its own serial port; the window's link is not touched.
    QDialog *dialog = new QDialog(this, Qt::WindowFlags());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout *layout = new QVBoxLayout(dialog);
    layout->addWidget(new FirmwareWidget(dialog));
    dialog->setLayout(layout);
    dialog->exec();
}

void RootWidget::on_pbCleanLog_released()
{
    ui->tbLog->clear();
}
