#ifndef EMAILADDRESS_H
#define EMAILADDRESS_H

#include <QObject>
#include <QString>

// A mail address with an optional display name; the address is kept without angle brackets.
class EmailAddress : public QObject
{
    Q_OBJECT
public:
    explicit EmailAddress(const QString &address = QString(), const QString &name = QString());
    ~EmailAddress() override;

    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    const QString &address() const { return address_; }
    void setAddress(const QString &address) { address_ = address; }

private:
    QString name_;
    QString address_;
};

#endif // EMAILADDRESS_H
