/*
 * Binds the common request wrapper to a new CalcReportIncoming, which the base deletes.
 */
#include "wrappers/calcreportincomingwrapper.h"

#include "docs/calcreportdoc.h"

CalcReportIncomingWrapper::CalcReportIncomingWrapper(QObject *parent)
    : BaseWorkIncomingWrapper(new CalcReportIncoming(), parent)
{}

CalcReportIncomingWrapper::~CalcReportIncomingWrapper() = default;
