#include "docs/basedoc.h"

#include "utils/formatutils.h"

namespace {

const QString KEY_DOCUMENT = QStringLiteral("document");
const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_CASHIER_INN = QStringLiteral("cashierInn");
const QString KEY_ADDITIONAL_PARAM = QStringLiteral("additionalParam");
const QString KEY_ADDITIONAL_DATA = QStringLiteral("additionalData");
const QString KEY_OWNER_NAME = QStringLiteral("ownerName");
const QString KEY_ADDRESS = QStringLiteral("address");
const QString KEY_PLACE = QStringLiteral("place");
const QString KEY_HEADER = QStringLiteral("header");
const QString KEY_FOOTER = QStringLiteral("footer");
const QString KEY_CTEXT = QStringLiteral("ctext");

} // namespace

BaseWorkIncoming::BaseWorkIncoming(const QVariantMap &map)
{
    parseMap(map);
}

BaseWorkIncoming::BaseWorkIncoming(BaseWorkIncoming &&other) noexcept
{
    swap(other);
}

BaseWorkIncoming &BaseWorkIncoming::operator=(BaseWorkIncoming &&other) noexcept
{
    swap(other);
    return *this;
}

void BaseWorkIncoming::swap(BaseWorkIncoming &other) noexcept
{
    cashier_.swap(other.cashier_);
    cashierInn_.swap(other.cashierInn_);
    additionalParam_.swap(other.additionalParam_);
    additionalData_.swap(other.additionalData_);
    ownerName_.swap(other.ownerName_);
    address_.swap(other.address_);
    place_.swap(other.place_);
    header_.swap(other.header_);
    footer_.swap(other.footer_);
    ctext_.swap(other.ctext_);
}

void BaseWorkIncoming::clean()
{
    cashier_.clear();
    cashierInn_.clear();
    additionalParam_.clear();
    additionalData_.clear();
    ownerName_.clear();
    address_.clear();
    place_.clear();
    header_.clear();
    footer_.clear();
    ctext_.clear();
}

void BaseWorkIncoming::setCashier(const QString &cashier)
{
    cashier_ = cashier;
}

void BaseWorkIncoming::setCashierInn(const QString &cashierInn)
{
    cashierInn_ = cashierInn;
}

void BaseWorkIncoming::setAdditionalParam(const QString &additionalParam)
{
    additionalParam_ = FormatUtils::toCp866Text(additionalParam);
}

void BaseWorkIncoming::setAdditionalData(const QByteArray &additionalData)
{
    additionalData_ = additionalData;
}

void BaseWorkIncoming::setOwnerName(const QString &ownerName)
{
    ownerName_ = FormatUtils::toCp866Text(ownerName);
}

void BaseWorkIncoming::setAddress(const QString &address)
{
    address_ = address;
}

void BaseWorkIncoming::setPlace(const QString &place)
{
    place_ = FormatUtils::toCp866Text(place);
}

void BaseWorkIncoming::setHeader(const QString &header)
{
    header_ = header;
}

void BaseWorkIncoming::setFooter(const QString &footer)
{
    footer_ = footer;
}

void BaseWorkIncoming::setCtext(const QString &ctext)
{
    ctext_ = ctext;
}

bool BaseWorkIncoming::operator==(const BaseWorkIncoming &other) const
{
    return cashier_ == other.cashier_ && cashierInn_ == other.cashierInn_
           && additionalParam_ == other.additionalParam_ && additionalData_ == other.additionalData_
           && ownerName_ == other.ownerName_ && address_ == other.address_ && place_ == other.place_
           && header_ == other.header_ && footer_ == other.footer_ && ctext_ == other.ctext_;
}

void BaseWorkIncoming::parseMap(const QVariantMap &map)
{
    const auto document = map.constFind(KEY_DOCUMENT);
    if (document != map.constEnd()) {
        parseMap(document.value().toMap());
        return;
    }
    const auto text = [&map](const QString &key) { return map.value(key).toString(); };

    cashier_ = FormatUtils::toCp866Text(text(KEY_CASHIER).trimmed());
    cashierInn_ = text(KEY_CASHIER_INN).trimmed();
    additionalParam_ = FormatUtils::toCp866Text(text(KEY_ADDITIONAL_PARAM).trimmed());
    additionalData_ = QByteArray::fromHex(text(KEY_ADDITIONAL_DATA).toLatin1());
    ownerName_ = FormatUtils::toCp866Text(text(KEY_OWNER_NAME));
    address_ = FormatUtils::toCp866Text(text(KEY_ADDRESS));
    place_ = FormatUtils::toCp866Text(text(KEY_PLACE));
    header_ = text(KEY_HEADER);
    footer_ = text(KEY_FOOTER);
    ctext_ = text(KEY_CTEXT);
}

QVariantMap BaseWorkIncoming::toMap() const
{
    return {
        {KEY_CASHIER, cashier_},
        {KEY_CASHIER_INN, cashierInn_},
        {KEY_ADDITIONAL_PARAM, additionalParam_},
        {KEY_ADDITIONAL_DATA, QString::fromLatin1(additionalData_.toHex())},
        {KEY_OWNER_NAME, ownerName_},
        {KEY_ADDRESS, address_},
        {KEY_PLACE, place_},
        {KEY_HEADER, header_},
        {KEY_FOOTER, footer_},
        {KEY_CTEXT, ctext_},
    };
}
