/*
 * Gives the base wrapper a new CycleOpenIncoming, which holds the data for opening a shift.
 */
#include "wrappers/cycleopenincomingwrapper.h"

#include "docs/cycleopendoc.h"

CycleOpenIncomingWrapper::CycleOpenIncomingWrapper(QObject *parent)
    : BaseWorkIncomingWrapper(new CycleOpenIncoming(), parent)
{}

CycleOpenIncomingWrapper::~CycleOpenIncomingWrapper() = default;
