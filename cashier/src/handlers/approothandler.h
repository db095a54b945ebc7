#ifndef APPROOTHANDLER_H
#define APPROOTHANDLER_H

#include "handlers/basecorehandler.h"

#include <QNetworkInterface>
#include <QString>

class CashboxStatusWrapper;

// The requests of the register's status and of three service operations (self-test, print
// of the document left unprinted, clearing of the fiscal storage), a header of the register's
// model and serial that follows the shared status, and the self-test page.
class AppRootHandler : public BaseCoreHandler
{
    Q_OBJECT
    Q_PROPERTY(QString dsn READ dsn NOTIFY dsnChanged)
    Q_PROPERTY(bool loginned READ loginned NOTIFY loginnedChanged)
    Q_PROPERTY(QString appHeader READ appHeader NOTIFY appHeaderChanged)
public:
    explicit AppRootHandler(QObject *parent);
    ~AppRootHandler() override;

    QString dsn() const;
    bool loginned() const;
    QString appHeader() const;

    // The self-test page as one HTML text, from one copy of the shared status and the
    // computer's network interfaces and disk.
    Q_INVOKABLE QString testText() const;
    Q_INVOKABLE QString firmwareTestText() const;
    Q_INVOKABLE QString sdcardPath() const;

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;

    // The self-test page's name of an interface type; empty for Unknown and Loopback.
    static QString interfaceTypeText(QNetworkInterface::InterfaceType type);
    // "Интернет:\t<name> (<type>)" of the last interface up and not loopback, or
    // "Нет связи с Интернет".
    static QString networkText();

signals:
    void dsnChanged(QString dsn);
    void loginnedChanged(bool loginned);
    void appHeaderChanged(QString appHeader);
    void popPage();
    void successTest();
    void successNotPrinted();
    void successClean();

public slots:
    void reloadStatus();
    void selfTest();
    void printNotPrinted();
    void fsClean();

private slots:
    void onStatusChanged();

private:
    CashboxStatusWrapper *status_ = nullptr;
    QString firmwareTestText_;
};

#endif // APPROOTHANDLER_H
