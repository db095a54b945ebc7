/*
 * Puts a property front on one request object. text and setText reach the request through pointers
 * to its own getters and setters, so the null check, the comparison and the change signal sit in
 * one place. The additional data take a path of their own, as they pass between hexadecimal text
 * and bytes. reset refills the request from the session and the registration, and toMap hands out
 * its current content.
 */
#include "wrappers/baseworkincomingwrapper.h"

#include "data/cashboxstatus.h"
#include "docs/basedoc.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

// Both helpers are children of this object and must exist before reset, which reads the cashier's
// name through session_.
BaseWorkIncomingWrapper::BaseWorkIncomingWrapper(BaseWorkIncoming *request, QObject *parent)
    : QObject(parent),
      request_(request),
      status_(new CashboxStatusWrapper(this)),
      session_(new SessionWrapper(this))
{
    connect(status_, &CashboxStatusWrapper::statusChanged, this,
            &BaseWorkIncomingWrapper::onStatusChanged);
    onStatusChanged();
    reset();
}

BaseWorkIncomingWrapper::~BaseWorkIncomingWrapper()
{
    // The wrapper owns the request, so a pointer taken from request() is valid no longer than the
    // wrapper.
    delete request_;
}

BaseWorkIncoming *BaseWorkIncomingWrapper::request() const
{
    return request_;
}

QString BaseWorkIncomingWrapper::text(Getter getter) const
{
    return request_ ? (request_->*getter)() : QString();
}

void BaseWorkIncomingWrapper::setText(Getter getter, Setter setter, const QString &value,
                                      void (BaseWorkIncomingWrapper::*changed)())
{
    if (!request_ || (request_->*getter)() == value)
        return;
    (request_->*setter)(value);
    // Emitted after the store, so a handler that reads the property gets the new value; an equal
    // value has already returned above without a signal.
    emit(this->*changed)();
}

QString BaseWorkIncomingWrapper::cashier() const
{
    return text(&BaseWorkIncoming::cashier);
}

void BaseWorkIncomingWrapper::setCashier(const QString &value)
{
    setText(&BaseWorkIncoming::cashier, &BaseWorkIncoming::setCashier, value,
            &BaseWorkIncomingWrapper::cashierChanged);
}

QString BaseWorkIncomingWrapper::cashierInn() const
{
    return text(&BaseWorkIncoming::cashierInn);
}

void BaseWorkIncomingWrapper::setCashierInn(const QString &value)
{
    setText(&BaseWorkIncoming::cashierInn, &BaseWorkIncoming::setCashierInn, value,
            &BaseWorkIncomingWrapper::cashierInnChanged);
}

QString BaseWorkIncomingWrapper::additionalParam() const
{
    return text(&BaseWorkIncoming::additionalParam);
}

void BaseWorkIncomingWrapper::setAdditionalParam(const QString &value)
{
    setText(&BaseWorkIncoming::additionalParam, &BaseWorkIncoming::setAdditionalParam, value,
            &BaseWorkIncomingWrapper::additionalParamChanged);
}

QString BaseWorkIncomingWrapper::additionalData() const
{
    if (!request_ || request_->additionalData().isNull())
        return QString();
    // Two digits a byte: the bytes 10 and 255 read as "0aff".
    return QString::fromLatin1(request_->additionalData().toHex());
}

void BaseWorkIncomingWrapper::setAdditionalData(const QString &value)
{
    if (!request_)
        return;
    // Compared as text: an upper-case form of the same bytes is stored and announced again.
    const QByteArray latin = value.toLatin1();
    if (latin == request_->additionalData().toHex())
        return;
    // fromHex skips characters that are not hexadecimal digits and pads an odd count in front, so
    // "abc" is stored as two bytes and reads back as "0abc".
    request_->setAdditionalData(QByteArray::fromHex(latin));
    emit additionalDataChanged();
}

QString BaseWorkIncomingWrapper::ownerName() const
{
    return text(&BaseWorkIncoming::ownerName);
}

void BaseWorkIncomingWrapper::setOwnerName(const QString &value)
{
    Q_UNUSED(value);
}

QString BaseWorkIncomingWrapper::address() const
{
    return text(&BaseWorkIncoming::address);
}

void BaseWorkIncomingWrapper::setAddress(const QString &value)
{
    setText(&BaseWorkIncoming::address, &BaseWorkIncoming::setAddress, value,
            &BaseWorkIncomingWrapper::addressChanged);
}

QString BaseWorkIncomingWrapper::place() const
{
    return text(&BaseWorkIncoming::place);
}

void BaseWorkIncomingWrapper::setPlace(const QString &value)
{
    setText(&BaseWorkIncoming::place, &BaseWorkIncoming::setPlace, value,
            &BaseWorkIncomingWrapper::placeChanged);
}

bool BaseWorkIncomingWrapper::canChangeOwnerName() const
{
    return false;
}

bool BaseWorkIncomingWrapper::canChangeAddress() const
{
    return true;
}

bool BaseWorkIncomingWrapper::canChangePlace() const
{
    return true;
}

QVariantMap BaseWorkIncomingWrapper::toMap() const
{
    return request_ ? request_->toMap() : QVariantMap();
}

void BaseWorkIncomingWrapper::reset()
{
    if (!request_)
        return;
    // Cleaning comes first, or it would wipe the values set below; the additional parameter and
    // data stay as clean leaves them.
    request_->clean();
    request_->setCashier(session_->cashierName());
    request_->setCashierInn(SessionWrapper::cashier().inn());
    const RegData reg = CashboxStatusWrapper::status().regData();
    request_->setAddress(reg.address());
    request_->setPlace(reg.place());
    // Set on the request directly, since the wrapper's own setOwnerName stores nothing.
    request_->setOwnerName(reg.ownerName());
    // Sent without comparing, after the fields are set, so no handler sees a half-filled request.
    emit cashierChanged();
    emit cashierInnChanged();
    emit additionalParamChanged();
    emit additionalDataChanged();
    emit ownerNameChanged();
    emit addressChanged();
    emit placeChanged();
}

void BaseWorkIncomingWrapper::onStatusChanged()
{
    emit canChangeOwnerNameChanged();
    emit canChangeAddressChanged();
    emit canChangePlaceChanged();
}
