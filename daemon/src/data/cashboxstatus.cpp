/*
 * Gathers the parts of the register's status into one value and turns it into two map forms and an
 * HTML page. Each part converts itself; the code here picks the keys, the order and what is left
 * out. isFiscalized compares the model data with the storage's registration, and both map forms
 * use it to decide whether the registration data is given. parseMap reads the same keys back,
 * while the questions about the shift go straight to the storage status.
 */
#include "data/cashboxstatus.h"

#include "data/recordhelpers.h"
#include "utils/formatutils.h"

#include <QStringList>

namespace {

using record::subMap;

const QString KEY_MODEL = QStringLiteral("model");
const QString KEY_REG = QStringLiteral("reg");
const QString KEY_DEV = QStringLiteral("dev");
const QString KEY_FS = QStringLiteral("fs");
const QString KEY_CASHBOX_CASH = QStringLiteral("cashboxCash");
const QString KEY_HAS_NOT_PRINTED = QStringLiteral("hasNotPrinted");
const QString KEY_DT = QStringLiteral("dt");

const QLatin1Char LINE_BREAK('\n');

} // namespace

CashboxStatus::CashboxStatus() = default;

CashboxStatus::CashboxStatus(const QVariantMap &map)
{
    parseMap(map);
}

CashboxStatus::CashboxStatus(CashboxStatus &&other) noexcept
    : modelData_(other.modelData_),
      regData_(other.regData_),
      dev_(other.dev_),
      fs_(other.fs_),
      cash_(other.cash_),
      hasNotPrinted_(other.hasNotPrinted_),
      dt_(std::move(other.dt_))
{}

CashboxStatus &CashboxStatus::operator=(CashboxStatus &&other) noexcept
{
    if (this != &other) {
        modelData_ = other.modelData_;
        regData_ = other.regData_;
        dev_ = other.dev_;
        fs_ = other.fs_;
        cash_ = other.cash_;
        hasNotPrinted_ = other.hasNotPrinted_;
        dt_ = std::move(other.dt_);
    }
    return *this;
}

bool CashboxStatus::operator==(const CashboxStatus &other) const
{
    // The time counts as well, so two statuses of an unchanged register put together at different
    // moments are unequal.
    return modelData_ == other.modelData_ && regData_ == other.regData_ && dev_ == other.dev_
           && fs_ == other.fs_ && cash_ == other.cash_ && hasNotPrinted_ == other.hasNotPrinted_
           && dt_ == other.dt_;
}

bool CashboxStatus::isFiscalized() const
{
    return fs_.isFiscalized() && modelData_.serial().trimmed() == fs_.cashboxSerial().trimmed();
}

bool CashboxStatus::cycleIsOpen() const
{
    return fs_.cycleIsOpen();
}

bool CashboxStatus::cycleIsOver() const
{
    return fs_.cycleIsOver();
}

QVariantMap CashboxStatus::toMap() const
{
    const bool fiscalized = isFiscalized();
    // Registration data withheld here does not come back: parseMap then hands regData_ an empty
    // map.
    QVariantMap map{
        {KEY_MODEL, modelData_.toMap()},
        {KEY_REG, fiscalized ? QVariant(regData_.toMap()) : QVariant()},
        {KEY_DEV, dev_.toMap()},
        {KEY_FS, fs_.toMap()},
        {KEY_CASHBOX_CASH, cash_.toMap()},
    };
    if (hasNotPrinted_)
        map.insert(KEY_HAS_NOT_PRINTED, 1);
    if (dt_.isValid())
        map.insert(KEY_DT, FormatUtils::dtToFullIsoStr(dt_));
    return map;
}

QVariantMap CashboxStatus::toExtMap() const
{
    const bool fiscalized = isFiscalized();
    return {
        {KEY_DT, dt_.isValid() ? QVariant(FormatUtils::dtToFullIsoStr(dt_)) : QVariant()},
        {KEY_MODEL, modelData_.toExtMap()},
        {KEY_REG, fiscalized ? QVariant(regData_.toExternalMap()) : QVariant()},
        {KEY_DEV, dev_.toExtMap()},
        {KEY_FS, fs_.toExternalMap()},
        {KEY_CASHBOX_CASH, cash_.toExtMap()},
        {KEY_HAS_NOT_PRINTED, hasNotPrinted_},
    };
}

void CashboxStatus::parseMap(const QVariantMap &map)
{
    modelData_.parseMap(subMap(map, KEY_MODEL));
    regData_.parseMap(subMap(map, KEY_REG));
    dev_.parseMap(subMap(map, KEY_DEV));
    fs_.parseMap(subMap(map, KEY_FS));
    cash_.parseMap(subMap(map, KEY_CASHBOX_CASH));
    // Takes both written forms, the number 1 and the boolean true, which toInt turns into 1; a
    // missing key gives 0 and so false.
    hasNotPrinted_ = map.value(KEY_HAS_NOT_PRINTED).toInt() != 0;
    // Without the key the time becomes invalid instead of keeping its earlier value.
    dt_ = map.contains(KEY_DT) ? FormatUtils::strToDt(map.value(KEY_DT).toString()) : QDateTime();
}

QString CashboxStatus::toHtml() const
{
    QStringList lines{
        QStringLiteral("<html><head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
        QStringLiteral("</head><body>"),
    };
    lines << modelData_.toHtml(false).split(LINE_BREAK);
    // The storage's phase alone decides: a registration made under another register's serial
    // is still shown.
    if (fs_.isFiscalized())
        lines << regData_.toHtml().split(LINE_BREAK);
    // The closing tags go in with this last append, so a new section has to be added before them.
    lines << fs_.toHtml() << dev_.toHtml() << cash_.toHtml() << QStringLiteral("</body></html>");
    // Splitting the parts at line breaks and joining them with the same character leaves their
    // text unchanged.
    return lines.join(LINE_BREAK);
}
