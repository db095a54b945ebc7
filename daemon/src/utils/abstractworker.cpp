/*
 * Runs the subclass's hooks synchronously inside the slot call and turns their boolean results
 * into signals for outside listeners.
 */
#include "utils/abstractworker.h"

AbstractWorker::AbstractWorker()
    : QObject(nullptr)
{}

AbstractWorker::~AbstractWorker() = default;

void AbstractWorker::start()
{
    if (doStart())
        emit started();
}

void AbstractWorker::stop()
{
    if (doStop())
        emit stopped();
}

void AbstractWorker::restart()
{
    if (!doStop())
        return;
    if (!doStart())
        emit stopped();
}
