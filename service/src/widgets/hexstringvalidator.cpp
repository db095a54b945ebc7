#include "widgets/hexstringvalidator.h"

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Sets a property and reports the change, when there is one.
template<typename T, typename Signal>
void change(T &field, T value, HexStringValidator *validator, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(validator->*signal)();
}

} // namespace

HexStringValidator::HexStringValidator(int maxSize, bool fixedSize, bool canBeEmpty,
                                       QObject *parent)
    : QValidator(parent),
      maxSize_(maxSize),
      fixedSize_(fixedSize),
      canBeEmpty_(canBeEmpty)
{}

HexStringValidator::HexStringValidator(QObject *parent)
    : QValidator(parent)
{}

HexStringValidator::~HexStringValidator() = default;

QValidator::State HexStringValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    if (input.isEmpty())
        return canBeEmpty_ ? Acceptable : Intermediate;
    if (input.size() > maxSize_)
        return Invalid;
    if (!isHexDigit(input.back()))
        return Invalid;
    if (fixedSize_ && input.size() != maxSize_)
        return Intermediate;
    return Acceptable;
}

void HexStringValidator::setMaxSize(int maxSize)
{
    change(maxSize_, maxSize, this, &HexStringValidator::maxSizeChanged);
}

void HexStringValidator::setFixedSize(bool fixedSize)
{
    change(fixedSize_, fixedSize, this, &HexStringValidator::fixedSizeChanged);
}

void HexStringValidator::setCanBeEmpty(bool canBeEmpty)
{
    change(canBeEmpty_, canBeEmpty, this, &HexStringValidator::canBeEmptyChanged);
}
