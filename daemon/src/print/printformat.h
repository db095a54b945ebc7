#ifndef PRINTFORMAT_H
#define PRINTFORMAT_H

#include <QByteArray>
#include <QtGlobal>

// The format word of a print block: how its lines go onto the receipt printer.
//
//   bits  0-12  paper width (more than 60: wide paper)
//   bits 13-14  font; bit 14 selects the larger font
//   bits 15-19  line spacing
//   bits 24-30  flags: left, right, centre, bold, italic, inverse, double size
//
// Every new word starts with the process-wide default width, including a word read back from a
// stored document: the stored width is never taken over.
class PrintFormat
{
public:
    enum EFlag : quint32 {
        AlignLeft = 0x01000000,
        AlignRight = 0x02000000,
        AlignCenter = 0x04000000,
        Bold = 0x08000000,
        Italic = 0x10000000,
        Inverse = 0x20000000,
        DoubleSize = 0x40000000,
    };

    PrintFormat();
    // Takes every field of the word but the width, which becomes the default width.
    explicit PrintFormat(int word);
    PrintFormat(const PrintFormat &other) = default;
    PrintFormat &operator=(const PrintFormat &other) = default;

    bool operator==(const PrintFormat &other) const { return word_ == other.word_; }
    bool operator!=(const PrintFormat &other) const { return word_ != other.word_; }

    int value() const { return static_cast<int>(word_); }

    int width() const;
    void setWidth(int width);
    int font() const;
    void setFont(int font);
    int spacing() const;
    void setSpacing(int spacing);

    // The four bytes that precede the text of the register's print-text command.
    int lineSpacing() const;
    int alignment() const;
    int style() const;

    bool isLeft() const { return word_ & AlignLeft; }
    bool isRight() const { return word_ & AlignRight; }
    bool isCenter() const { return word_ & AlignCenter; }
    bool isBold() const { return word_ & Bold; }
    bool isItalic() const { return word_ & Italic; }
    bool isInverse() const { return word_ & Inverse; }
    bool isDoubleSize() const { return word_ & DoubleSize; }

    // Replaces the whole flag byte (bits 24 to 31) by the top byte of mask.
    void setFlags(int mask);

    int charsPerLine() const;

    QByteArray toEscPosStyle() const;
    QByteArray toEscPosLayout() const;
    QByteArray toEscPos() const;

    static quint8 defaultWidth();
    static void setDefaultWidth(quint8 width);

private:
    bool isWide() const { return width() > 60; }
    bool isLargeFont() const { return word_ & (1u << 14); }
    void setField(int shift, int bits, int value);

    quint32 word_;
};

#endif // PRINTFORMAT_H
