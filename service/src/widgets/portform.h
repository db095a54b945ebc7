#ifndef PORTFORM_H
#define PORTFORM_H

#include <QStringList>
#include <QWidget>

class FsWrapper;
namespace Ui {
class PortForm;
}

// The port chooser of the main window: lists the serial ports, opens and closes the shared
// link on the chosen one, and hands the cashier number and PIN to the link.
class PortForm : public QWidget
{
    Q_OBJECT
public:
    // The environment variable naming further ports (paths separated by ':'), listed after the
    // system's own when they exist: a pseudo-terminal is never among the system's ports.
    static constexpr const char *EXTRA_PORTS_VARIABLE = "TOLVA_EXTRA_PORTS";

    explicit PortForm(QWidget *parent = nullptr);
    ~PortForm() override;

    // The system's serial ports in its order, then the further ports that exist.
    static QStringList portNames();

    void setFsWrapper(FsWrapper *wrapper);
    FsWrapper *fsWrapper() const;

public slots:
    void reload();
    void open();
    void close();

private slots:
    void on_cbPort_currentIndexChanged(int index);

private:
    Ui::PortForm *ui;
    FsWrapper *fsWrapper_;
};

#endif // PORTFORM_H
