#ifndef LEDGERLYMAINWINDOW_H
#define LEDGERLYMAINWINDOW_H

#include <QMainWindow>

// The cashier program's main window. For now an empty frame: the login dialog, the receipt
// screen, the docks and the actions come with the windows that fill it.
class LedgerlyMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit LedgerlyMainWindow(QWidget *parent = nullptr);
    ~LedgerlyMainWindow() override;
};

#endif // LEDGERLYMAINWINDOW_H
