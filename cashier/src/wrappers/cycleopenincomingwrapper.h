#ifndef CYCLEOPENINCOMINGWRAPPER_H
#define CYCLEOPENINCOMINGWRAPPER_H

#include "wrappers/baseworkincomingwrapper.h"

// The request data of the dialog that asks to open a shift.
class CycleOpenIncomingWrapper : public BaseWorkIncomingWrapper
{
    Q_OBJECT
public:
    explicit CycleOpenIncomingWrapper(QObject *parent);
    ~CycleOpenIncomingWrapper() override;
};

#endif // CYCLEOPENINCOMINGWRAPPER_H
