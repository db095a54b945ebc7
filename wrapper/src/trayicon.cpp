/*
 * Mirrors three supervisors in the tray menu and turns menu clicks into their start and stop
 * calls. The daemon's supervisor comes from outside through setService; those of the two programs
 * beside the wrapper are made on first use. Their started and finished signals lead back to
 * checkWrapper, which alone decides what entries are enabled, from the supervisors' present state.
 */
#include "trayicon.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontInfo>
#include <QIcon>
#include <QMenu>

const QString TrayIcon::MENU_TITLE = QStringLiteral("Kelvo Lumo-FR v1.2.3");
const QString TrayIcon::UTIL_NAME = QStringLiteral("tolvaservice");
const QString TrayIcon::CUI_NAME = QStringLiteral("ledgerly");

TrayIcon::TrayIcon(QObject *parent)
    : QSystemTrayIcon(parent)
{
    setIcon(QIcon(QStringLiteral(":/icons/logo.png")));
    setToolTip(tr("Запуск приложений для касс Lumo-FR (v 1.2.3)"));

    menu_ = new QMenu;
    header_ = menu_->addAction(MENU_TITLE);
    QFont font = header_->font();
    font.setBold(true);
    font.setUnderline(true);
    // A font sized in points reports -1 as its pixel size: the pixel size it renders at counts.
    font.setPixelSize(2 * QFontInfo(font).pixelSize());
    font.setStyleHint(QFont::Monospace);
    header_->setFont(font);
    menu_->addSeparator();
    startService_ = menu_->addAction(tr("Запустить сервис"), this, &TrayIcon::startService);
    stopService_ = menu_->addAction(tr("Остановить сервис"), this, &TrayIcon::stopService);
    menu_->addSeparator();
    startUtil_ = menu_->addAction(tr("Запустить сервисную программу"), this, &TrayIcon::startUtil);
    stopUtil_ = menu_->addAction(tr("Остановить сервисную программу"), this, &TrayIcon::stopUtil);
    menu_->addSeparator();
    startCui_ = menu_->addAction(tr("Запустить интерфейс ККТ"), this, &TrayIcon::startCui);
    stopCui_ = menu_->addAction(tr("Остановить интерфейс ККТ"), this, &TrayIcon::stopCui);
    menu_->addSeparator();
    exit_ = menu_->addAction(tr("Выход"), this, &TrayIcon::exitApp);
    setContextMenu(menu_);
    checkWrapper();
}

TrayIcon::~TrayIcon() = default;

// The pointer may be null, as it is after stopServices. checkWrapper is called at once because the
// supervisor may have started before it was connected here.
void TrayIcon::setService(const QPointer<BaseSrvWrapper> &wrapper)
{
    service = wrapper;
    if (service) {
        connect(service, &BaseSrvWrapper::started, this, &TrayIcon::checkWrapper);
        connect(service, &BaseSrvWrapper::finished, this, &TrayIcon::checkWrapper);
    }
    checkWrapper();
}

bool TrayIcon::runs(const QPointer<BaseSrvWrapper> &wrapper)
{
    return wrapper && wrapper->isRunning();
}

// Service and tool exclude each other: while either runs, neither can be started from the menu,
// and only a running one can be stopped. The entries for cui depend on that program alone.
void TrayIcon::checkWrapper()
{
    const bool daemon = runs(service);
    const bool tool = runs(util);
    const bool gui = runs(cui);
    startService_->setEnabled(!daemon && !tool);
    stopService_->setEnabled(daemon);
    startUtil_->setEnabled(!daemon && !tool);
    stopUtil_->setEnabled(tool);
    startCui_->setEnabled(!gui);
    stopCui_->setEnabled(gui);
}

// Each stop waits for its program's end, so the event loop is told to quit only afterwards.
void TrayIcon::exitApp()
{
    for (const QPointer<BaseSrvWrapper> &wrapper : {service, util, cui}) {
        if (wrapper)
            wrapper->stop(true);
    }
    QCoreApplication::exit(0);
}

void TrayIcon::startService()
{
    if (service)
        service->start(true);
}

void TrayIcon::stopService()
{
    if (service)
        service->stop(true);
}

// The reference lets the first call fill util or cui, and later calls reuse that supervisor.
// Restarting is off, so a program closed by its user stays closed. The signals are connected
// before the start, or the first started would be missed.
void TrayIcon::startLocal(QPointer<BaseSrvWrapper> &wrapper, const QString &name)
{
    if (!wrapper) {
        ExeInstance record;
        record.setName(name);
        record.setExePath(QCoreApplication::applicationDirPath());
        record.setRestartOnExit(false);
        wrapper = createSrvWrapper(record, this);
        connect(wrapper, &BaseSrvWrapper::started, this, &TrayIcon::checkWrapper);
        connect(wrapper, &BaseSrvWrapper::finished, this, &TrayIcon::checkWrapper);
    }
    wrapper->start(true);
}

void TrayIcon::startUtil()
{
    startLocal(util, UTIL_NAME);
}

void TrayIcon::stopUtil()
{
    if (util)
        util->stop(true);
}

void TrayIcon::startCui()
{
    startLocal(cui, CUI_NAME);
}

void TrayIcon::stopCui()
{
    if (cui)
        cui->stop(true);
}
