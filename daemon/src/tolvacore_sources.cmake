# Sources of tolvacore, relative to daemon/src. One file a line.
set(TOLVACORE_SOURCES
    utils/loghelpers.cpp
    utils/appdirectories.cpp
    utils/loggermanager.cpp
    utils/abstractworker.cpp
    utils/abstractworkerthread.cpp
    utils/abstractworkercontroller.cpp
    utils/localizationmanager.cpp
    utils/descipher.cpp
)
