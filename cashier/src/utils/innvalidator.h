#ifndef INNVALIDATOR_H
#define INNVALIDATOR_H

#include <QValidator>

// A taxpayer number (INN) of 10 or 12 digits with valid check digits (Inn::isValid). Plain
// digits that do not make a valid number are Intermediate, except 12 digits, which are Invalid.
class InnValidator : public QValidator
{
    Q_OBJECT
public:
    explicit InnValidator(QObject *parent = nullptr);
    ~InnValidator() override;

    State validate(QString &input, int &pos) const override;
};

#endif // INNVALIDATOR_H
