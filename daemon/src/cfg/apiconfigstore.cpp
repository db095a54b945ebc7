/*
 * Binds the INI store to api.cfg; save works on a copy because saveSection takes a pointer to a
 * non-const section.
 */
#include "cfg/apiconfigstore.h"

#include "utils/appdirectories.h"

ApiConfigStore::ApiConfigStore(QObject *parent)
    : BaseIniConfigStore(AppDirectories().cfgPath() + QStringLiteral("/api.cfg"), parent)
{}

ApiConfigStore::~ApiConfigStore() = default;

ApiConfig ApiConfigStore::load()
{
    ApiConfig config;
    loadSection(&config);
    return config;
}

void ApiConfigStore::save(const ApiConfig &config)
{
    ApiConfig copy(config);
    saveSection(&copy);
}
