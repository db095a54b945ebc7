/*
 * Packs the print settings of a block into one 32-bit word and translates that word into printer
 * commands. Setters and getters go through the same shifts and masks, so changing one field leaves
 * the others alone, and the translating methods only read the word. The default width is shared by
 * the whole process and is copied into a word when the word is built.
 */
#include "print/printformat.h"

#include <atomic>

namespace {
constexpr int WidthShift = 0;
constexpr int WidthBits = 13;
constexpr int FontShift = 13;
constexpr int FontBits = 2;
constexpr int SpacingShift = 15;
constexpr int SpacingBits = 5;
constexpr quint32 FlagsMask = 0xFF000000u;
constexpr int NarrowPaperWidth = 60;
constexpr int MaxLineSpacing = 5;

// One byte for the whole process; relaxed atomics keep reads and writes from different threads
// well defined without a lock.
std::atomic<quint8> g_defaultWidth{NarrowPaperWidth};

quint32 fieldMask(int shift, int bits)
{
    return ((1u << bits) - 1u) << shift;
}
} // namespace

PrintFormat::PrintFormat()
    : word_(defaultWidth())
{}

// The default width is one byte, at most 255, so OR-ing it into the cleared 13 bits can not reach
// the font field.
PrintFormat::PrintFormat(int word)
    : word_((static_cast<quint32>(word) & ~fieldMask(WidthShift, WidthBits)) | defaultWidth())
{}

// Bits of the value beyond the field are cut off, not clamped: a spacing of 33 in 5 bits is stored
// as 1.
void PrintFormat::setField(int shift, int bits, int value)
{
    const quint32 mask = fieldMask(shift, bits);
    word_ = (word_ & ~mask) | ((static_cast<quint32>(value) << shift) & mask);
}

int PrintFormat::width() const
{
    return static_cast<int>((word_ & fieldMask(WidthShift, WidthBits)) >> WidthShift);
}

void PrintFormat::setWidth(int width)
{
    setField(WidthShift, WidthBits, width);
}

int PrintFormat::font() const
{
    return static_cast<int>((word_ & fieldMask(FontShift, FontBits)) >> FontShift);
}

void PrintFormat::setFont(int font)
{
    setField(FontShift, FontBits, font);
}

int PrintFormat::spacing() const
{
    return static_cast<int>((word_ & fieldMask(SpacingShift, SpacingBits)) >> SpacingShift);
}

void PrintFormat::setSpacing(int spacing)
{
    setField(SpacingShift, SpacingBits, spacing);
}

int PrintFormat::lineSpacing() const
{
    return qMin(spacing(), MaxLineSpacing);
}

// The centre bit is tested first, so it wins over the right bit here, the reverse of
// toEscPosLayout().
int PrintFormat::alignment() const
{
    if (isCenter())
        return 1;
    if (isRight())
        return 2;
    return 0;
}

int PrintFormat::style() const
{
    return (isBold() ? 1 : 0) | (isInverse() ? 4 : 0) | (isDoubleSize() ? 8 : 0);
}

void PrintFormat::setFlags(int mask)
{
    word_ = (word_ & ~FlagsMask) | (static_cast<quint32>(mask) & FlagsMask);
}

int PrintFormat::charsPerLine() const
{
    const int single = isWide() ? (isLargeFont() ? 48 : 64) : (isLargeFont() ? 34 : 44);
    return isDoubleSize() ? single / 2 : single;
}

QByteArray PrintFormat::toEscPosStyle() const
{
    char mode = 0;
    if (isDoubleSize())
        mode |= 0x30;
    if (isBold())
        mode |= 0x08;
    if (!isLargeFont())
        mode |= 0x01;
    QByteArray out("\x1B\x21", 2);
    out.append(mode);
    out.append("\x1D\x42", 2);
    out.append(isInverse() ? '\x01' : '\x00');
    return out;
}

QByteArray PrintFormat::toEscPosLayout() const
{
    const int s = spacing();
    // Spacing 0 gives 1, spacing 2 gives 71 and spacing 5 gives 176. Anything above 5 takes the
    // largest byte value, since 35 * 8 + 1 = 281 would no longer fit.
    const quint8 dots = s <= MaxLineSpacing ? static_cast<quint8>(35 * s + 1) : 255;
    // Narrow paper always prints flush left. On wide paper the right bit wins over the centre bit.
    char justify = 0;
    if (isWide())
        justify = isRight() ? 2 : (isCenter() ? 1 : 0);
    QByteArray out("\x1B\x33", 2);
    out.append(static_cast<char>(dots));
    out.append("\x1B\x61", 2);
    out.append(justify);
    return out;
}

QByteArray PrintFormat::toEscPos() const
{
    return toEscPosStyle() + toEscPosLayout();
}

quint8 PrintFormat::defaultWidth()
{
    return g_defaultWidth.load(std::memory_order_relaxed);
}

void PrintFormat::setDefaultWidth(quint8 width)
{
    // Words built earlier keep the width they have.
    g_defaultWidth.store(width, std::memory_order_relaxed);
}
