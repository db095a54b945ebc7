#ifndef TRAYICON_H
#define TRAYICON_H

#include "srvmanifest/srvwrapper.h"

#include <QPointer>
#include <QSystemTrayIcon>

class QAction;
class QMenu;

// The wrapper's icon in the system tray. Its menu starts and stops the daemon (the root's
// supervisor), the service tool and the cashier program (supervisors of its own, for the
// programs beside the wrapper's executable), and ends the wrapper.
class TrayIcon : public QSystemTrayIcon
{
    Q_OBJECT
public:
    static const QString MENU_TITLE;
    static const QString UTIL_NAME;
    static const QString CUI_NAME;

    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    void setService(const QPointer<BaseSrvWrapper> &service);

    // The menu (it has no parent and lives as long as the process) and its entries.
    QMenu *menu() const { return menu_; }
    QAction *headerAction() const { return header_; }
    QAction *startServiceAction() const { return startService_; }
    QAction *stopServiceAction() const { return stopService_; }
    QAction *startUtilAction() const { return startUtil_; }
    QAction *stopUtilAction() const { return stopUtil_; }
    QAction *startCuiAction() const { return startCui_; }
    QAction *stopCuiAction() const { return stopCui_; }
    QAction *exitAction() const { return exit_; }

    BaseSrvWrapper *utilWrapper() const { return util; }
    BaseSrvWrapper *cuiWrapper() const { return cui; }

public slots:
    void checkWrapper();
    void exitApp();

private slots:
    void startService();
    void stopService();
    void startUtil();
    void stopUtil();
    void startCui();
    void stopCui();

private:
    void startLocal(QPointer<BaseSrvWrapper> &wrapper, const QString &name);
    static bool runs(const QPointer<BaseSrvWrapper> &wrapper);

    QPointer<BaseSrvWrapper> service;
    QPointer<BaseSrvWrapper> util;
    QPointer<BaseSrvWrapper> cui;
    QMenu *menu_ = nullptr;
    QAction *header_ = nullptr;
    QAction *startService_ = nullptr;
    QAction *stopService_ = nullptr;
    QAction *startUtil_ = nullptr;
    QAction *stopUtil_ = nullptr;
    QAction *startCui_ = nullptr;
    QAction *stopCui_ = nullptr;
    QAction *exit_ = nullptr;
};

#endif // TRAYICON_H
