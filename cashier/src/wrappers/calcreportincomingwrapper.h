#ifndef CALCREPORTINCOMINGWRAPPER_H
#define CALCREPORTINCOMINGWRAPPER_H

#include "wrappers/baseworkincomingwrapper.h"

// The request data of the dialog that asks to the report on the state of settlements.
class CalcReportIncomingWrapper : public BaseWorkIncomingWrapper
{
    Q_OBJECT
public:
    explicit CalcReportIncomingWrapper(QObject *parent);
    ~CalcReportIncomingWrapper() override;
};

#endif // CALCREPORTINCOMINGWRAPPER_H
