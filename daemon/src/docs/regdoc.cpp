/*
 * Ties the shared registration document behaviour to the registration document type.
 */
#include "docs/regdoc.h"

#include "data/fdfconstants.h"

RegDoc::RegDoc(QObject *parent)
    : BaseRegDoc(fdf::DocRegistration, parent)
{}

RegDoc::~RegDoc() = default;
