#ifndef LEDGERLYROOT_H
#define LEDGERLYROOT_H

#include <QObject>
#include <QString>

// The root of the cashier program: the application object with the program's identity, the
// log, the translators, the locale and the main window. At most one exists at a time; the
// application object and the main window it makes live until the process ends.
class LedgerlyRoot : public QObject
{
    Q_OBJECT
public:
    static const QString ORGANIZATION_NAME;
    static const QString ORGANIZATION_DOMAIN;
    static const QString APPLICATION_VERSION;
    // The program's data root below the generic data location: its own folders, beside the
    // daemon's "kelvo/fr/tolvadaemon/".
    static const QString ROOT_PATTERN;

    LedgerlyRoot(int &argc, char **argv, const char *applicationName);
    ~LedgerlyRoot() override;

    virtual int run();
    // Logging, localisation, translators, locale and codec.
    virtual bool init();
    virtual void release();

    static LedgerlyRoot *instance();

private slots:
    void startUi();
};

// Runs the program: -1 when a root exists already or init fails, else the event loop's result.
int runLedgerlyRoot(int &argc, char **argv, const char *applicationName);

#endif // LEDGERLYROOT_H
