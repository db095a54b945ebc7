#ifndef LOGINHANDLER_H
#define LOGINHANDLER_H

#include "handlers/basecorehandler.h"

#include <QVariantList>

class CashboxConnectionCfg;

// The requests of the login dialog: the register's cashier names (no login needed) and the
// check of a login and password, which makes the cashier the session cashier.
class LoginHandler : public BaseCoreHandler
{
    Q_OBJECT
    Q_PROPERTY(QVariantList cashiersModel READ cashiersModel NOTIFY cashiersModelChanged)
public:
    static constexpr int RELOAD_DELAY_MS = 200;

    explicit LoginHandler(QObject *parent);
    ~LoginHandler() override;

    QVariantList cashiersModel() const;
    Q_INVOKABLE void login(QString login, QString password);

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;

signals:
    void loginned();
    void cashiersModelChanged();

public slots:
    void reloadCashiers();

private:
    QVariantList cashiers_;
    CashboxConnectionCfg *connection_ = nullptr;
};

#endif // LOGINHANDLER_H
