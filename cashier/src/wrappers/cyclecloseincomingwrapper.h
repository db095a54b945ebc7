#ifndef CYCLECLOSEINCOMINGWRAPPER_H
#define CYCLECLOSEINCOMINGWRAPPER_H

#include "wrappers/baseworkincomingwrapper.h"

class CycleCloseIncoming;

// The request data of the shift-close dialog, with the two bank-settlement choices, which stay
// in the program: the map form leaves them out.
class CycleCloseIncomingWrapper : public BaseWorkIncomingWrapper
{
    Q_OBJECT
    Q_PROPERTY(bool doBankSettlement READ doBankSettlement WRITE setDoBankSettlement NOTIFY
                   doBankSettlementChanged)
    Q_PROPERTY(
        bool bankSettlementErrorIsCycleClosingError READ bankSettlementErrorIsCycleClosingError
            WRITE setBankSettlementErrorIsCycleClosingError NOTIFY
                bankSettlementErrorIsCycleClosingErrorChanged)
public:
    explicit CycleCloseIncomingWrapper(QObject *parent);
    ~CycleCloseIncomingWrapper() override;

    bool doBankSettlement() const;
    void setDoBankSettlement(bool value);
    bool bankSettlementErrorIsCycleClosingError() const;
    void setBankSettlementErrorIsCycleClosingError(bool value);

signals:
    void doBankSettlementChanged();
    void bankSettlementErrorIsCycleClosingErrorChanged();

private:
    CycleCloseIncoming *closeRequest() const;
};

#endif // CYCLECLOSEINCOMINGWRAPPER_H
