/*
 * Passes a server's host, port and time-out between the caller and the form's input widgets, which
 * hold the only copy of the values, so the getters return whatever the user has edited last.
 */
#include "widgets/serverconfigbox.h"

#include "ui_serverconfigbox.h"

ServerConfigBox::ServerConfigBox(QWidget *parent)
    : QGroupBox(parent),
      ui(new Ui::ServerConfigBox)
{
    ui->setupUi(this);
}

ServerConfigBox::~ServerConfigBox()
{
    delete ui;
}

QString ServerConfigBox::host() const
{
    return ui->leHost->text().trimmed();
}

void ServerConfigBox::setHost(const QString &host)
{
    ui->leHost->setText(host);
}

int ServerConfigBox::port() const
{
    return ui->sbPort->value();
}

void ServerConfigBox::setPort(quint16 port)
{
    ui->sbPort->setValue(port);
}

int ServerConfigBox::timeout() const
{
    return ui->sbTout->value();
}

void ServerConfigBox::setTimeout(int timeout)
{
    ui->sbTout->setValue(timeout);
}
