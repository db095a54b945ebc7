#ifndef CATALOGSWIDGET_H
#define CATALOGSWIDGET_H

#include <QWidget>

class FsWrapper;
namespace Ui {
class CatalogsWidget;
}

// The catalogues tab: reads and writes one record of a register catalogue chosen by type and
// number; the cashiers' records (type 1) are shown in the cashier editor page.
class CatalogsWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CASHIER_CATALOGUE = 1;
    static constexpr int CASHIER_MAXIMUM = 20;

    explicit CatalogsWidget(QWidget *parent = nullptr);
    ~CatalogsWidget() override;

    void setFsWrapper(FsWrapper *wrapper) { fsWrapper_ = wrapper; }
    FsWrapper *fsWrapper() const { return fsWrapper_; }

public slots:
    void read();
    void write();

private slots:
    void on_cbCatalogType_currentIndexChanged(int index);

private:
    Ui::CatalogsWidget *ui;
    FsWrapper *fsWrapper_ = nullptr;
};

#endif // CATALOGSWIDGET_H
