/*
 * Wraps one IndustryProperty, prop_, so that editors can read and write it field by field or as a
 * map. Text fields share setText, which compares, writes and emits; the date is parsed and handled
 * in setDocDt, and setProp replaces the whole record. Signals go out after the write, so a slot
 * reads the new value.
 */
#include "models/industrypropertywrapper.h"

namespace {

const QString DATE_FORMAT = QStringLiteral("dd.MM.yyyy");

} // namespace

IndustryPropertyWrapper::IndustryPropertyWrapper(QObject *parent)
    : QObject(parent)
{}

IndustryPropertyWrapper::~IndustryPropertyWrapper() = default;

QVariantMap IndustryPropertyWrapper::prop() const
{
    return prop_.toMap();
}

QString IndustryPropertyWrapper::fedId() const
{
    return prop_.fedId();
}

QString IndustryPropertyWrapper::docDt() const
{
    return prop_.docDt().isNull() ? QString() : prop_.docDt().toString(DATE_FORMAT);
}

QString IndustryPropertyWrapper::docNumber() const
{
    return prop_.docNumber();
}

QString IndustryPropertyWrapper::value() const
{
    return prop_.value();
}

bool IndustryPropertyWrapper::isValid() const
{
    return prop_.isValid();
}

void IndustryPropertyWrapper::setProp(const QVariantMap &prop)
{
    // The map is turned into a record first, so the comparison is between records and not between
    // maps that may differ in form. On a difference the signals of all fields go out, even if just
    // one changed.
    const IndustryProperty replacement(prop);
    if (replacement == prop_)
        return;
    prop_ = replacement;
    emit fedIdChanged();
    emit docDtChanged();
    emit docNumberChanged();
    emit valueChanged();
    emit propChanged();
    emit isValidChanged();
}

// The pointers to members say which field to write and which signal belongs to it; both must name
// the same field as current.
void IndustryPropertyWrapper::setText(const QString &text, const QString &current, Write write,
                                      Signal changed)
{
    if (text == current)
        return;
    (prop_.*write)(text);
    emit(this->*changed)();
    emit propChanged();
    emit isValidChanged();
}

void IndustryPropertyWrapper::setFedId(const QString &fedId)
{
    setText(fedId, prop_.fedId(), &IndustryProperty::setFedId,
            &IndustryPropertyWrapper::fedIdChanged);
}

void IndustryPropertyWrapper::setDocDt(const QString &docDt)
{
    // An impossible date such as 31.02.2024 also parses to null. If the date held is null already,
    // that counts as no change.
    const QDate date = QDate::fromString(docDt, DATE_FORMAT);
    if (date == prop_.docDt())
        return;
    prop_.setDocDt(date);
    emit docDtChanged();
    emit propChanged();
    emit isValidChanged();
}

void IndustryPropertyWrapper::setDocNumber(const QString &docNumber)
{
    setText(docNumber, prop_.docNumber(), &IndustryProperty::setDocNumber,
            &IndustryPropertyWrapper::docNumberChanged);
}

void IndustryPropertyWrapper::setValue(const QString &value)
{
    setText(value, prop_.value(), &IndustryProperty::setValue,
            &IndustryPropertyWrapper::valueChanged);
}
