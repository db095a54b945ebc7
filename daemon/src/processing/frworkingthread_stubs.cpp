/*
 * Answers eleven register operations with ErrUnsupportedCommand at once, without reading the task,
 * the register or the cached status. The same members are defined in frworkingthread_service.cpp,
 * so one binary can link only one of the two files: with both, the linker meets duplicate
 * definitions.
 */
#include "processing/frworkingthread.h"

// Stand-ins for the worker's service operations until their own file lands: each answers 1.

CoreApiResult FrWorkingThread::cashierNames(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::cashboxStatus(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::downloadCashiers(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::fsClean(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::counters(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::ofdExchange(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::loadOfdSettings(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

// Nothing is written to the settings database here: the caller gets the error, and the OFD
// settings in use stay as they were.
CoreApiResult FrWorkingThread::saveOfdSettings(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::getOfflineNotifications(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::selfTest(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}

CoreApiResult FrWorkingThread::modelData(const CoreTransaction &)
{
    return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
}
