# Sources of tolvaservicecore. One file a line, grouped by folder and sorted.
# The service tool's own files, relative to service/src; each one of the same name as a file of
# daemon/src replaces it in this build.
set(TOLVASERVICECORE_SOURCES
    cfg/serviceconfig.cpp
    data/modeldata.cpp
    fr/frapi.cpp
    fr/frapithread.cpp
    fr/frwrapper.cpp
    fr/frwrapperclock.cpp
    fr/frwrapperfullstatus.cpp
    fr/frwrapperprint.cpp
    fr/frwrapperregdata.cpp
    fr/frwrapperserial.cpp
)
tolva_check_unique(TOLVASERVICECORE_SOURCES "service/src/tolvaservicecore_sources.cmake")

# The files of tolvadaemoncore that the register link needs, relative to daemon/src, compiled
# again here since they include fr/frwrapper.h or data/modeldata.h: every command family the
# tool keeps as the daemon has them. The frames and the prefix table come built (tolvaframes).
set(TOLVASERVICECORE_DAEMON_SOURCES
    fr/frwrapperarchive.cpp
    fr/frwrappercommand.cpp
    fr/frwrapperdevice.cpp
    fr/frwrapperdocs.cpp
    fr/frwrapperkeys.cpp
    fr/frwrappermarking.cpp
    fr/frwrappermodel.cpp
    fr/frwrapperofd.cpp
    fr/frwrapperstatus.cpp
)
tolva_check_unique(TOLVASERVICECORE_DAEMON_SOURCES "service/src/tolvaservicecore_sources.cmake")
