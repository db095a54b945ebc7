#ifndef REGNUMBERVALIDATOR_H
#define REGNUMBERVALIDATOR_H

#include <QString>
#include <QValidator>

// The register's 16-digit registration number, whose check part must match the register's
// serial number and the owner's INN (RegNumber::isValid).
class RegNumberValidator : public QValidator
{
    Q_OBJECT
    Q_PROPERTY(QString inn READ inn WRITE setInn NOTIFY innChanged)
    Q_PROPERTY(QString serial READ serial WRITE setSerial NOTIFY serialChanged)
public:
    explicit RegNumberValidator(QObject *parent = nullptr);
    ~RegNumberValidator() override;

    // Empty or shorter than 16: Intermediate; not a number or longer than 16: Invalid; 16
    // digits: Acceptable when they match the serial number and the INN, else Invalid.
    State validate(QString &input, int &pos) const override;

    const QString &inn() const { return inn_; }
    void setInn(const QString &inn);
    const QString &serial() const { return serial_; }
    void setSerial(const QString &serial);

signals:
    void innChanged();
    void serialChanged();

private:
    QString inn_;
    QString serial_;
};

#endif // REGNUMBERVALIDATOR_H
