#ifndef SERVICECONFIG_H
#define SERVICECONFIG_H

#include <QString>
#include <QtGlobal>

// The service tool's settings file "tolvaservice.conf" in the folder "Kelvo" of the user's
// configuration location, beside the cashier program's "ledgerly.conf". The tool only reads it.
// Group [SERVICE]: "fallbackAccessPassword" (eight hexadecimal digits, as the daemon's
// "core.conf" has it) and "defaultPin" (the port chooser's PIN).
class ServiceConfig
{
public:
    static QString filePath();
    // The access password sent for cashier 255; anything but eight hexadecimal digits reads as
    // the daemon's default. Never logged.
    static quint32 fallbackAccessPassword();
    // The PIN the port chooser starts with; anything outside 1 to 99999999 reads as 58.
    // Never logged.
    static int defaultPin();

    static constexpr int DEFAULT_PIN = 58;
    static constexpr int MIN_PIN = 1;
    static constexpr int MAX_PIN = 99999999;
};

#endif // SERVICECONFIG_H
