#ifndef HEXSTRINGVALIDATOR_H
#define HEXSTRINGVALIDATOR_H

#include <QValidator>

// A hexadecimal text of at most maxSize characters (exactly maxSize with fixedSize), empty when
// canBeEmpty. Every character must be a hex digit, in either case; upper case stays as typed.
class HexStringValidator : public QValidator
{
    Q_OBJECT
    Q_PROPERTY(int maxSize READ maxSize WRITE setMaxSize NOTIFY maxSizeChanged)
    Q_PROPERTY(bool fixedSize READ fixedSize WRITE setFixedSize NOTIFY fixedSizeChanged)
    Q_PROPERTY(bool canBeEmpty READ canBeEmpty WRITE setCanBeEmpty NOTIFY canBeEmptyChanged)
public:
    HexStringValidator(int maxSize, bool fixedSize, bool canBeEmpty, QObject *parent = nullptr);
    explicit HexStringValidator(QObject *parent = nullptr);
    ~HexStringValidator() override;

    // Empty: Acceptable or, when it may not be empty, Intermediate. Longer than maxSize:
    // Invalid with pos at maxSize - 1. A character that is not a hex digit: Invalid with pos at
    // the length - 2. Otherwise Intermediate when the size is fixed and not reached, else
    // Acceptable, with pos left alone.
    State validate(QString &input, int &pos) const override;

    int maxSize() const { return maxSize_; }
    void setMaxSize(int maxSize);
    bool fixedSize() const { return fixedSize_; }
    void setFixedSize(bool fixedSize);
    bool canBeEmpty() const { return canBeEmpty_; }
    void setCanBeEmpty(bool canBeEmpty);

signals:
    void maxSizeChanged();
    void fixedSizeChanged();
    void canBeEmptyChanged();

private:
    int maxSize_ = 64;
    bool fixedSize_ = false;
    bool canBeEmpty_ = true;
};

#endif // HEXSTRINGVALIDATOR_H
