#ifndef FSCLOSEINCOMINGWRAPPER_H
#define FSCLOSEINCOMINGWRAPPER_H

#include "wrappers/baseworkincomingwrapper.h"

// The request data of the dialog that asks to close the fiscal storage.
class FsCloseIncomingWrapper : public BaseWorkIncomingWrapper
{
    Q_OBJECT
public:
    explicit FsCloseIncomingWrapper(QObject *parent);
    ~FsCloseIncomingWrapper() override;
};

#endif // FSCLOSEINCOMINGWRAPPER_H
