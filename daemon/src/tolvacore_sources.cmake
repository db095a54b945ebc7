# Sources of tolvacore, relative to daemon/src. One file a line.
set(TOLVACORE_SOURCES
    utils/loghelpers.cpp
    utils/logsafe.cpp
    data/coreapiconst.cpp
    data/coreapiresult.cpp
    data/coretransaction.cpp
    processing/processingqueue.cpp
)
