# Sources of tolvadaemoncore, relative to daemon/src. One file a line, grouped by folder and
# sorted.
set(TOLVADAEMONCORE_SOURCES
    fr/frmsg.cpp
)
tolva_check_unique(TOLVADAEMONCORE_SOURCES "daemon/src/tolvadaemoncore_sources.cmake")
