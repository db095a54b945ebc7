# The sources of ledgerlycore (everything of the cashier program but main.cpp), one a line,
# grouped by folder and sorted.
set(LEDGERLY_SOURCES
    handlers/approothandler.cpp
    handlers/basecorehandler.cpp
    handlers/loginhandler.cpp
    handlers/uicashboxserviceapi.cpp
    ledgerlyroot.cpp
    models/basecatalogmodel.cpp
    models/cashiersmodel.cpp
    models/industrypropertywrapper.cpp
    models/industrypropsmodel.cpp
    resources/ledgerly.qrc
    utils/cashiermaps.cpp
    utils/hostinterfaces.cpp
    utils/requesttasks.cpp
    utils/runtimeuisettings.cpp
    widgets/ledgerlymainwindow.cpp
    wrappers/basecatalogitemwrapper.cpp
    wrappers/cashboxstatuswrapper.cpp
    wrappers/cashierwrapper.cpp
    wrappers/sessionwrapper.cpp
)
tolva_check_unique(LEDGERLY_SOURCES cashier/src/ledgerly_sources.cmake)
