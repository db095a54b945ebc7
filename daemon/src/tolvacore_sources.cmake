# Sources of tolvacore, relative to daemon/src. One file a line.
set(TOLVACORE_SOURCES
    utils/loghelpers.cpp
    utils/appdirectories.cpp
    utils/loggermanager.cpp
)
