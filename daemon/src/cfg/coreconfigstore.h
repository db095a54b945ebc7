#ifndef CORECONFIGSTORE_H
#define CORECONFIGSTORE_H

#include "cfg/baseiniconfigstore.h"
#include "cfg/receiptconfigdata.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "utils/accesspassword.h"

#include <optional>

// The store on "core.conf" in the configuration folder: the register's port name and the
// access password of the fallback cashier and the initial super-user password under [CORE], and the settings sections clients
// read and write (today only "RECEIPT"). The file holds a secret, so it is created private to
// the owner (0600) and kept so. Several stores may be open on the file at once, each writing
// its own group; a write through one keeps what the others wrote.
class CoreConfigStore : public BaseIniConfigStore
{
    Q_OBJECT
public:
    static constexpr quint32 DEFAULT_FALLBACK_ACCESS_PASSWORD = accesspassword::DEFAULT_FALLBACK;

    explicit CoreConfigStore(QObject *parent = nullptr);
    ~CoreConfigStore() override;

    // The full name of "core.conf".
    static QString filePath();

    // The port on which the register was last found, trimmed; empty when none is known.
    QString defaultFrPortName() const;
    void setDefaultFrPortName(const QString &name);

    // The access password sent for cashier 255: "fallbackAccessPassword" under [CORE] as eight
    // hexadecimal digits, the default when the key is missing or malformed. Never logged.
    quint32 fallbackAccessPassword() const;

    // The initial password of the super user: "initialSuPassword" under [CORE]. When it is
    // missing or empty, a random value of two decimal digits is made, written and flushed at
    // once. Never logged.
    QString initialSuPassword();

    // The cached receipt settings, read from the file at the first call.
    ReceiptConfigData receiptConfig();
    void setReceiptConfig(const ReceiptConfigData &config);

    // Serves 0x2025 (read a section) and 0x2026 (write a section). Always answers.
    CoreApiResult processSettingsRequest(const CoreTransaction &transaction);

    // A new default section for the name, owned by the caller; null for an unknown name.
    static IServiceConfigData *createSection(const QString &name);
    // Drops the cached copy of the named section; false for a name that has none.
    bool invalidateSection(const QString &name);

private:
    // The file name, after making sure the file exists with owner-only access.
    static QString preparedFilePath();
    void keepPrivate() const;

    std::optional<ReceiptConfigData> receiptConfig_;
};

#endif // CORECONFIGSTORE_H
