#include "widgets/portform.h"

#include "cfg/serviceconfig.h"
#include "fr/frwrapper.h"
#include "ui_portform.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QSerialPortInfo>

PortForm::PortForm(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::PortForm),
      fsWrapper_(nullptr)
{
    ui->setupUi(this);
    // The PIN is the register's access password: never shown in the clear.
    ui->sbPassword->findChild<QLineEdit *>()->setEchoMode(QLineEdit::Password);
    ui->sbPassword->setValue(ServiceConfig::defaultPin());
    reload();
    connect(ui->tbReload, SIGNAL(released()), this, SLOT(reload()));
    connect(ui->pbOpen, SIGNAL(released()), this, SLOT(open()));
    connect(ui->pbClose, SIGNAL(released()), this, SLOT(close()));
}

PortForm::~PortForm()
{
    delete ui;
}

void PortForm::setFsWrapper(FsWrapper *wrapper)
{
    fsWrapper_ = wrapper;
    if (!fsWrapper_)
        return;
    connect(ui->sbCashier, SIGNAL(valueChanged(int)), fsWrapper_, SLOT(setCashier(int)));
    connect(ui->sbPassword, SIGNAL(valueChanged(int)), fsWrapper_, SLOT(setPassword(int)));
    fsWrapper_->setCashier(ui->sbCashier->value());
    fsWrapper_->setPassword(ui->sbPassword->value());
}

FsWrapper *PortForm::fsWrapper() const
{
    return fsWrapper_;
}

void PortForm::reload()
{
    close();
    ui->cbPort->clear();
    ui->cbPort->addItems(portNames());
}

QStringList PortForm::portNames()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        names << port.portName();
    const QString extra = qEnvironmentVariable(EXTRA_PORTS_VARIABLE);
    for (const QString &path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QFileInfo::exists(path))
            names << path;
    }
    return names;
}

void PortForm::open()
{
    if (!fsWrapper_) {
        close();
        return;
    }
    fsWrapper_->open(ui->cbPort->currentText());
    ui->pbOpen->setEnabled(!fsWrapper_->isOpen());
    ui->pbClose->setEnabled(fsWrapper_->isOpen());
}

void PortForm::close()
{
    if (fsWrapper_)
        fsWrapper_->close();
    ui->pbOpen->setEnabled(true);
    ui->pbClose->setEnabled(false);
}

void PortForm::on_cbPort_currentIndexChanged(int index)
{
    Q_UNUSED(index)
    close();
}
