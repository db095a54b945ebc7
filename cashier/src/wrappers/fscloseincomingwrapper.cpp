/*
 * Gives the base wrapper a new FsCloseIncoming to hold the closing request.
 */
#include "wrappers/fscloseincomingwrapper.h"

#include "docs/fsclosedoc.h"

FsCloseIncomingWrapper::FsCloseIncomingWrapper(QObject *parent)
    : BaseWorkIncomingWrapper(new FsCloseIncoming(), parent)
{}

FsCloseIncomingWrapper::~FsCloseIncomingWrapper() = default;
