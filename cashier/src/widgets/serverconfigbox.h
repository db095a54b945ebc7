#ifndef SERVERCONFIGBOX_H
#define SERVERCONFIGBOX_H

#include <QGroupBox>
#include <QString>

namespace Ui {
class ServerConfigBox;
}

// One outside server of the register as a group box: its host, its port and a time-out. The
// title is given by the form that holds the box.
class ServerConfigBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit ServerConfigBox(QWidget *parent = nullptr);
    ~ServerConfigBox() override;

    // The host field's text without surrounding white space.
    QString host() const;
    void setHost(const QString &host);
    int port() const;
    void setPort(quint16 port);
    int timeout() const;
    void setTimeout(int timeout);

private:
    Ui::ServerConfigBox *ui;
};

#endif // SERVERCONFIGBOX_H
