// The request records as the HTTP layer hands them over: a JSON object read with
// QJsonDocument::fromJson and turned into a map, read by the record's parseMap, then checked and
// written out again (isValid, toTlv, toMap) as the daemon does with what it accepted. The first
// byte picks the record.
#include "fuzzsupport.h"

#include "data/agentdata.h"
#include "data/cardpaymentinfo.h"
#include "data/cashier.h"
#include "data/cashstatusdata.h"
#include "data/coreregdata.h"
#include "data/coretransaction.h"
#include "data/devicestatus.h"
#include "data/incomingreg.h"
#include "data/labelcheckdata.h"
#include "data/labelcheckresult.h"
#include "data/modeldata.h"
#include "data/ofdsettings.h"
#include "data/productcode.h"
#include "data/quantityfraction.h"
#include "data/receipt.h"
#include "data/receiptdataclasses.h"
#include "data/receiptoperation.h"
#include "data/regdata.h"
#include "data/registrationflags1290.h"
#include "data/regreasons.h"
#include "data/simplereceiptoperation.h"
#include "docs/basedoc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <type_traits>

namespace {

// The fallback, chosen when the specialisation below drops out. It lets exercise skip the isValid
// call for a record that has none, where a plain call would not compile.
template<typename T, typename = void>
struct HasIsValid : std::false_type
{};
// Matches only if isValid can be called on a const object with no arguments. A record whose
// isValid needs arguments counts as having none, so exercise would silently skip its check; such
// records get a case of their own in the switch.
template<typename T>
struct HasIsValid<T, std::void_t<decltype(std::declval<const T &>().isValid())>> : std::true_type
{};

template<typename T, typename = void>
struct HasToTlv : std::false_type
{};
// The same test for toTlv: one that needs a tag, a flag or registration data does not match, and
// exercise would write no records for it.
template<typename T>
struct HasToTlv<T, std::void_t<decltype(std::declval<const T &>().toTlv())>> : std::true_type
{};

void write(const Tlv &tlv)
{
    tlv.toRawData();
}

// The overload for lists lets exercise pass on the result of toTlv without knowing whether it is
// one record or several.
void write(const Tlv::Stlv &list)
{
    for (const Tlv &tlv : list)
        tlv.toRawData();
}

// parseMap, then what the record offers of isValid, toTlv and toMap; the map written is read
// once more.
template<typename T>
void exercise(const QVariantMap &map)
{
    T record;
    record.parseMap(map);
    // The answer is dropped on purpose of the flow here: toTlv and toMap below run for a refused
    // record too, so they have to bear half-filled fields.
    if constexpr (HasIsValid<T>::value)
        record.isValid();
    if constexpr (HasToTlv<T>::value)
        write(record.toTlv());
    // A fresh object reads the written map, so nothing left from the first reading can help it.
    // The two records are not compared.
    T again;
    again.parseMap(record.toMap());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    const QJsonDocument json = QJsonDocument::fromJson(fuzz::rest(input));
    // Broken JSON, or an array at the root, gives an empty map here, so each parseMap is also
    // tried with no keys at all.
    const QVariantMap map = json.object().toVariantMap();

    // Cases 0 to 22 are named and the default takes 23: a first byte of 47 gives 47 % 24 = 23.
    // Empty input selects 0, the receipt. Changing the modulus or the case numbers changes which
    // record an already stored input reaches.
    switch (fuzz::selector(input) % 24) {
    case 0: {
        Receipt receipt;
        receipt.parseMap(map);
        RegData reg;
        // The registration data comes from a nested object of the same input; without it the
        // receipt is checked against a RegData parsed from an empty map.
        reg.parseMap(map.value(QStringLiteral("reg")).toMap());
        CoreApiConst::ErrorCode code = CoreApiConst::Ok;
        QString message;
        // Unlike in exercise, the records are written only once the check against the same reg has
        // passed.
        if (receipt.isValid(reg, code, message))
            write(receipt.toTlv(reg));
        Receipt again;
        again.parseMap(receipt.toMap());
        break;
    }
    case 1:
        exercise<SimpleReceiptOperation>(map);
        break;
    case 2: {
        ReceiptOperation item;
        CoreApiConst::ErrorCode code = CoreApiConst::Ok;
        // The code parseMap may set is handed on to isValid as it stands, not reset in between.
        item.parseMap(map, &code);
        QString message;
        if (item.isValid(code, message))
            write(item.toTlv());
        item.toExternalMap();
        // The quantity steps come after the records are written and before toMap, so the map read
        // back below is that of the item after both steps.
        item.incQuantity();
        item.decQuantity();
        ReceiptOperation again;
        again.parseMap(item.toMap());
        break;
    }
    case 3:
        exercise<LabelCheckData>(map);
        break;
    case 4:
        exercise<LabelCheckResult>(map);
        break;
    case 5:
        exercise<IncomingReg>(map);
        break;
    case 6:
        exercise<CoreRegData>(map);
        break;
    case 7:
        exercise<RegData>(map);
        break;
    case 8:
        exercise<Cashier>(map);
        break;
    case 9:
        exercise<CashStatusData>(map);
        break;
    case 10: {
        CoreTransaction transaction;
        transaction.parseMap(map);
        CoreApiConst::ErrorCode code = CoreApiConst::Ok;
        QString message;
        transaction.isValid(code, &message);
        transaction.toMap();
        break;
    }
    case 11:
        exercise<DeviceStatus>(map);
        break;
    case 12:
        exercise<ModelData>(map);
        break;
    case 13: {
        OfdSettings settings;
        settings.setMap(map);
        settings.isValid();
        settings.toMap();
        break;
    }
    case 14:
        exercise<ProductCode>(map);
        break;
    case 15:
        exercise<QuantityFraction>(map);
        break;
    case 16: {
        AgentData agent;
        agent.parseMap(map);
        // The mask keeps the flag within one byte: 256 becomes 0 and -1 becomes 255. The same flag
        // must go to isValid and toTlv, so that what is written is what was checked.
        const auto flag = fdf::ItemPayAgentFlag(map.value(QStringLiteral("flag")).toInt() & 0xFF);
        if (agent.isValid(flag))
            write(agent.toTlv(flag));
        agent.toMap();
        break;
    }
    case 17:
        exercise<ProviderData>(map);
        break;
    case 18: {
        IndustryProperty property;
        property.parseMap(map);
        property.isValid();
        // toTlv wants the tag from its caller, which is why this record does not go through
        // exercise. It is written whatever isValid answered.
        write(property.toTlv(IndustryProperty::ITEM_TAG));
        property.toMap();
        break;
    }
    case 19: {
        CardPaymentsInfo payments;
        // The list of payments needs an array at the root, while the single payment below needs an
        // object. One input therefore fills at most one of the two, and the other is parsed from
        // empty data.
        payments.parseMap(json.array().toVariantList());
        if (payments.isValid())
            write(payments.toTlv());
        payments.toMap();
        exercise<CardPaymentInfo>(map);
        break;
    }
    case 20:
        exercise<BuyerInfo>(map);
        exercise<CorrectionReason>(map);
        break;
    case 21: {
        ReceiptAdditionalUserParam user;
        user.parseMap(map);
        CoreApiConst::ErrorCode code = CoreApiConst::Ok;
        QString message;
        user.isValid(true, code, message);
        // Both parameters are written even when refused, and they share one code and message, so
        // the second check starts with what the first left there.
        write(user.toTlv());
        ReceiptOperationalParam operational;
        operational.parseMap(map);
        operational.isValid(true, code, message);
        write(operational.toTlv());
        break;
    }
    case 22:
        exercise<RegReasons>(map);
        exercise<RegistrationFlags1290>(map);
        break;
    default:
        exercise<BaseWorkIncoming>(map);
        break;
    }
    return 0;
}
