#ifndef INDUSTRYPROPERTYWRAPPER_H
#define INDUSTRYPROPERTYWRAPPER_H

#include "data/agentdata.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// One industry requisite (tags 1262 to 1265) as properties, for editors that bind to them. A
// write of the value already held emits nothing; a change emits the field's own signal, then
// propChanged and isValidChanged.
class IndustryPropertyWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap prop READ prop WRITE setProp NOTIFY propChanged)
    Q_PROPERTY(QString fedId READ fedId WRITE setFedId NOTIFY fedIdChanged)
    Q_PROPERTY(QString docDt READ docDt WRITE setDocDt NOTIFY docDtChanged)
    Q_PROPERTY(QString docNumber READ docNumber WRITE setDocNumber NOTIFY docNumberChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool isValid READ isValid NOTIFY isValidChanged)
public:
    explicit IndustryPropertyWrapper(QObject *parent = nullptr);
    ~IndustryPropertyWrapper() override;

    QVariantMap prop() const;
    QString fedId() const;
    // "dd.MM.yyyy"; empty for a null date.
    QString docDt() const;
    QString docNumber() const;
    QString value() const;
    // Logs its verdict.
    bool isValid() const;

public slots:
    void setProp(const QVariantMap &prop);
    void setFedId(const QString &fedId);
    // A text that is not "dd.MM.yyyy" gives a null date.
    void setDocDt(const QString &docDt);
    void setDocNumber(const QString &docNumber);
    void setValue(const QString &value);

signals:
    void propChanged();
    void fedIdChanged();
    void docDtChanged();
    void docNumberChanged();
    void valueChanged();
    void isValidChanged();

private:
    using Signal = void (IndustryPropertyWrapper::*)();
    using Write = void (IndustryProperty::*)(const QString &);
    void setText(const QString &text, const QString &current, Write write, Signal changed);

    IndustryProperty prop_;
};

#endif // INDUSTRYPROPERTYWRAPPER_H
