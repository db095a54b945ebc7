#include "utils/hexstringvalidator.h"

#include "utils/logsafe.h"

#include <QDebug>
#include <QSet>

namespace {

// The lower-case hex digits, built once on first use.
const QSet<QChar> &hexDigits()
{
    static const QSet<QChar> digits = [] {
        QSet<QChar> set;
        for (const QChar c : QStringLiteral("0123456789abcdef"))
            set.insert(c);
        return set;
    }();
    return digits;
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
    const QSet<QChar> &digits = hexDigits();
    qWarning().noquote() << logInput(input) << pos << input.size() << maxSize_;
    if (input.isEmpty())
        return canBeEmpty_ ? Acceptable : Intermediate;
    if (input.size() > maxSize_) {
        pos = maxSize_ - 1;
        return Invalid;
    }
    // Every character counts: a pasted text with a stray character in the middle would
    // otherwise reach QByteArray::fromHex and become other bytes.
    for (const QChar c : std::as_const(input)) {
        if (!digits.contains(c.toLower())) {
            pos = int(input.size()) - 2;
            return Invalid;
        }
    }
    // A text that passes keeps the cursor where it is: a line edit takes the position of a
    // passing text as its cursor, and one character back would put the next key before the
    // last one typed.
    if (fixedSize_ && input.size() != maxSize_)
        return Intermediate;
    return Acceptable;
}

void HexStringValidator::setMaxSize(int maxSize)
{
    if (maxSize_ == maxSize)
        return;
    maxSize_ = maxSize;
    emit maxSizeChanged();
}

void HexStringValidator::setFixedSize(bool fixedSize)
{
    if (fixedSize_ == fixedSize)
        return;
    fixedSize_ = fixedSize;
    emit fixedSizeChanged();
}

void HexStringValidator::setCanBeEmpty(bool canBeEmpty)
{
    if (canBeEmpty_ == canBeEmpty)
        return;
    canBeEmpty_ = canBeEmpty;
    emit canBeEmptyChanged();
}
