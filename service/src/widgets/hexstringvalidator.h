#ifndef HEXSTRINGVALIDATOR_H
#define HEXSTRINGVALIDATOR_H

#include <QValidator>

// The service tool's hexadecimal-text validator: at most maxSize characters (exactly maxSize
// with fixedSize), empty when canBeEmpty. Only the last character is checked, so that a key
// that is no hexadecimal digit is refused as it is typed; the field's user skips any other
// character itself when it decodes the text.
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

    // The cursor stays where the editor put it.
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
