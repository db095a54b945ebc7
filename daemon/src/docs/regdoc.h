#ifndef REGDOC_H
#define REGDOC_H

#include "docs/baseregdoc.h"

#include <QObject>

// The registration report, document type 1.
class RegDoc : public BaseRegDoc
{
    Q_OBJECT

public:
    explicit RegDoc(QObject *parent = nullptr);
    ~RegDoc() override;
};

#endif // REGDOC_H
