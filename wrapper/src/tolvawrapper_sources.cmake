# Sources of tolvawrapper, relative to wrapper/src. One file a line, grouped by folder and sorted.
set(TOLVAWRAPPER_SOURCES
    srvroot.cpp
    trayicon.cpp

    srvmanifest/exeinstance.cpp
    srvmanifest/srvmanifest.cpp
    srvmanifest/srvwrapper.cpp

    utils/wrapperdirectories.cpp
)
tolva_check_unique(TOLVAWRAPPER_SOURCES "wrapper/src/tolvawrapper_sources.cmake")
