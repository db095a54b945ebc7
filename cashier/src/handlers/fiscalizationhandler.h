#ifndef FISCALIZATIONHANDLER_H
#define FISCALIZATIONHANDLER_H

#include "handlers/basecorehandler.h"

#include <QVariantMap>

// The requests of the registration dialog: the registration (or re-registration) of the
// register and the preliminary print of the registration data.
class FiscalizationHandler : public BaseCoreHandler
{
    Q_OBJECT
public:
    static constexpr int FISCALIZE_TIMEOUT_MS = 60000;

    explicit FiscalizationHandler(QObject *parent);
    ~FiscalizationHandler() override;

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;

signals:
    void fiscalized();
    void successPreprint();
    void documentCreated(const QVariantMap &document);

public slots:
    void fiscalize(const QVariantMap &map);
    void preprint(const QVariantMap &map);
};

#endif // FISCALIZATIONHANDLER_H
