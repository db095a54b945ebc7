#ifndef APICONFIGSTORE_H
#define APICONFIGSTORE_H

#include "cfg/apiconfig.h"
#include "cfg/baseiniconfigstore.h"

// The store on "api.cfg" in the configuration folder. Every user builds one for one read and
// lets it go, so every read sees the file as it is at that moment.
class ApiConfigStore : public BaseIniConfigStore
{
    Q_OBJECT
public:
    explicit ApiConfigStore(QObject *parent = nullptr);
    ~ApiConfigStore() override;

    // The defaults, overlaid by what the file holds. Never fails.
    ApiConfig load();
    void save(const ApiConfig &config);
};

#endif // APICONFIGSTORE_H
