#ifndef ROOTWIDGET_H
#define ROOTWIDGET_H

#include <QWidget>

class FsWrapper;
class QTimer;
namespace Ui {
class RootWidget;
}

// The service tool's main window: the tabs, the port chooser, the one register link they all
// share, the log pane of every frame, and the busy state while an exchange runs.
class RootWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RootWidget(QWidget *parent = nullptr);
    ~RootWidget() override;

private slots:
    void showLog(bool out, QString txt);
    void showLog(QString txt);
    void onExchangeStarted();
    void onExchangeFinished();
    void progressTimeOut();
    void on_pbCancelDoc_released();
    void on_pbFirware_released();
    void on_pbCleanLog_released();

private:
    Ui::RootWidget *ui;
    FsWrapper *fsWrapper_;
    QTimer *progressTimer_;
};

#endif // ROOTWIDGET_H
