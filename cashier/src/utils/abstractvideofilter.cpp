/*
 * Keeps the on/off state of a video filter and emits activeChanged only when the value really
 * changes.
 */
#include "abstractvideofilter.h"

AbstractVideoFilter::AbstractVideoFilter(QObject *parent)
    : QObject(parent)
{}

AbstractVideoFilter::~AbstractVideoFilter() = default;

bool AbstractVideoFilter::isActive() const
{
    return active_;
}

void AbstractVideoFilter::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    emit activeChanged();
}
