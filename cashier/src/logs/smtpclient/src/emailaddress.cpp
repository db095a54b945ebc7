/*
 * Builds an address without a parent, so its creator frees it.
 */
#include "emailaddress.h"

EmailAddress::EmailAddress(const QString &address, const QString &name)
    : QObject(nullptr),
      name_(name),
      address_(address)
{}

EmailAddress::~EmailAddress() = default;
