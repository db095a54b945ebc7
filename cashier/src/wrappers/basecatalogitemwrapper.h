#ifndef BASECATALOGITEMWRAPPER_H
#define BASECATALOGITEMWRAPPER_H

#include "data/coretransaction.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class BaseCatalogModel;

// One record of a catalog while a dialog edits it, saved through the catalog model that lists
// it. save() raises the wrapper's busy state and hands the wrapper to the model's saveItem; the
// model's itemSaved or itemSavingError ends it. Those signals name no item: every wrapper
// attached to the model hears every save result. The wrapper does not own its model.
class BaseCatalogItemWrapper : public QObject
{
    Q_OBJECT
public:
    explicit BaseCatalogItemWrapper(QObject *parent = nullptr);
    ~BaseCatalogItemWrapper() override;

    // The request that saves the record; the model asks for it on the GUI thread.
    virtual CoreTransaction saveTransaction() const = 0;
    virtual QVariantMap toMap() const = 0;
    virtual void parseMap(const QVariantMap &map) = 0;
    // After every setModel.
    virtual void onModelChanged();

    Q_INVOKABLE BaseCatalogModel *model() const;
    // Connections made to an earlier model stay; the same model set twice is connected twice.
    Q_INVOKABLE void setModel(BaseCatalogModel *model);

signals:
    void showBusy(bool busy);
    void error(const QString &msg);
    void saved();

public slots:
    void setData(QVariantMap data);
    void save();

protected slots:
    void onSavingError(QString msg);
    void onItemSaved();

private:
    QPointer<BaseCatalogModel> model_;
};

#endif // BASECATALOGITEMWRAPPER_H
