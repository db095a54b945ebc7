#ifndef HARNESSWORKER_H
#define HARNESSWORKER_H

#include "fr/frwrapper.h"
#include "processing/frworkingthread.h"

// The register worker as the daemon runs it, with the serial ports of the test in place of the
// system's: the port lister goes to each command layer the worker builds.
class HarnessWorker : public FrWorkingThread
{
public:
    explicit HarnessWorker(const FsWrapper::PortLister &lister)
        : lister_(lister)
    {}

protected:
    bool doStart() override
    {
        const bool started = FrWorkingThread::doStart();
        // The newest child: a command layer of an earlier start may still wait for deletion.
        const QList<FsWrapper *> layers = findChildren<FsWrapper *>(Qt::FindDirectChildrenOnly);
        if (!layers.isEmpty())
            layers.last()->setPortLister(lister_);
        return started;
    }

private:
    FsWrapper::PortLister lister_;
};

#endif // HARNESSWORKER_H
