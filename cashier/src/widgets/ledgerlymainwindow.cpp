#include "widgets/ledgerlymainwindow.h"

LedgerlyMainWindow::LedgerlyMainWindow(QWidget *parent)
    : QMainWindow(parent)
{}

LedgerlyMainWindow::~LedgerlyMainWindow() = default;
