# Sources of tolvadaemoncore, relative to daemon/src. One file a line, grouped by folder and
# sorted.
set(TOLVADAEMONCORE_SOURCES
    fr/frapi.cpp
    fr/frmsg.cpp
    fr/frwrapper.cpp
    fr/fsprefix.cpp
)
tolva_check_unique(TOLVADAEMONCORE_SOURCES "daemon/src/tolvadaemoncore_sources.cmake")
