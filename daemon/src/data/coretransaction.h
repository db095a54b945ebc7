#ifndef CORETRANSACTION_H
#define CORETRANSACTION_H

#include "data/coreapiconst.h"

#include <QString>
#include <QVariantMap>

// One request to the service API: the operation, the ids by which it is followed, its
// parameters, the cashier's credentials and three switches that shape the answer and the
// printing. A plain value; the request queue keys on the uid.
class CoreTransaction
{
public:
    CoreTransaction();
    // Starts from the defaults with the given operation and reads the map over them, so the
    // map's "operation" entry decides the final code.
    CoreTransaction(CoreApiConst::RemoteCommand operation, const QVariantMap &map);
    CoreTransaction(const CoreTransaction &other) = default;
    CoreTransaction(CoreTransaction &&other) noexcept = default;
    ~CoreTransaction();

    CoreTransaction &operator=(const CoreTransaction &other) = default;
    CoreTransaction &operator=(CoreTransaction &&other) noexcept = default;

    CoreApiConst::RemoteCommand operation() const;
    void setOperation(const CoreApiConst::RemoteCommand &operation);

    QString uid() const;
    void setUid(const QString &uid);
    // A new unique id (28 characters of Base64 over a SHA-1 digest of the operation, the
    // login, the time and random numbers), stored as the uid and returned. The password is
    // not part of it.
    QString genUid();

    // The id towards the outside: the external id when there is one, else the uid.
    QString transactionId() const;
    QString externalId() const;
    void setExternalId(const QString &externalId);

    const QString &clientId() const;
    void setClientId(const QString &clientId);

    QString cashierLogin() const;
    void setCashierLogin(const QString &login);
    QString cashierPassword() const;
    void setCashierPassword(const QString &password);

    bool toExt() const;
    void setToExt(bool toExt);
    bool printResult() const;
    void setPrintResult(bool printResult);
    bool briefReceipt() const;
    void setBriefReceipt(bool briefReceipt);

    QVariantMap params() const;
    void setParams(const QVariantMap &params);

    // How long the client waits for the answer, in milliseconds; 0 when none is set (the
    // client's default then holds). A client setting: the map forms and the comparison leave
    // it out, the daemon takes none.
    int timeout() const { return timeout_; }
    void setTimeout(int timeout) { timeout_ = timeout; }

    // Whether the request may run. Checks, in this order: login and password present (4),
    // with needUid a uid that is not blank (7), an operation in 1 to 0x2029 (5). On failure
    // sets code and, when given, text; on success leaves both untouched.
    bool isValid(CoreApiConst::ErrorCode &code, QString *text = nullptr, bool needUid = true) const;

    bool operator==(const CoreTransaction &other) const;
    bool operator!=(const CoreTransaction &other) const;

    // The map form. It holds the password in the clear: never log it, log toLogMap().
    QVariantMap toMap() const;
    // The map form without the password and without any credential inside the parameters, its
    // texts cut for the log (logSafeInput).
    QVariantMap toLogMap() const;
    void parseMap(const QVariantMap &map);

private:
    CoreApiConst::RemoteCommand operation_;
    QString uid_;
    QString externalId_;
    QString clientId_;
    QVariantMap params_;
    QString login_;
    QString password_;
    bool toExt_;
    bool printResult_;
    bool briefReceipt_;
    int timeout_ = 0;
};

#endif // CORETRANSACTION_H
