/*
 * Runs the save of a record as a short cycle of signals: busy on, the model's work, busy off, then
 * the error text or saved.
 */
#include "wrappers/basecatalogitemwrapper.h"

#include "models/basecatalogmodel.h"

BaseCatalogItemWrapper::BaseCatalogItemWrapper(QObject *parent)
    : QObject(parent)
{}

BaseCatalogItemWrapper::~BaseCatalogItemWrapper() = default;

void BaseCatalogItemWrapper::onModelChanged() {}

BaseCatalogModel *BaseCatalogItemWrapper::model() const
{
    return model_.data();
}

void BaseCatalogItemWrapper::setModel(BaseCatalogModel *model)
{
    model_ = model;
    if (model != nullptr) {
        connect(model, &BaseCatalogModel::itemSaved, this, &BaseCatalogItemWrapper::onItemSaved,
                Qt::AutoConnection);
        connect(model, &BaseCatalogModel::itemSavingError, this,
                &BaseCatalogItemWrapper::onSavingError, Qt::AutoConnection);
    }
    onModelChanged();
}

void BaseCatalogItemWrapper::setData(QVariantMap data)
{
    parseMap(data);
}

void BaseCatalogItemWrapper::save()
{
    // The weak pointer also reads null once the model is destroyed, so save then reports an error.
    if (model_.isNull()) {
        emit error(tr("Нет модели данных"));
        return;
    }
    // Raised before saveItem, because a result given during that call would otherwise lower the
    // busy state first.
    emit showBusy(true);
    model_->saveItem(this);
}

void BaseCatalogItemWrapper::onSavingError(QString msg)
{
    emit showBusy(false);
    emit error(msg);
}

void BaseCatalogItemWrapper::onItemSaved()
{
    emit showBusy(false);
    emit saved();
}
