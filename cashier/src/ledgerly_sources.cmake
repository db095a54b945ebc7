# The sources of ledgerlycore (everything of the cashier program but main.cpp), one a line,
# grouped by folder and sorted.
set(LEDGERLY_SOURCES
    handlers/approothandler.cpp
    handlers/basecorehandler.cpp
    handlers/loginhandler.cpp
    handlers/uicashboxserviceapi.cpp
    ledgerlyroot.cpp
    resources/ledgerly.qrc
    utils/cashboxfinder.cpp
    utils/fsarchivereportbase.cpp
    utils/hexstringvalidator.cpp
    utils/hostinterfaces.cpp
    utils/innvalidator.cpp
    utils/regnumbervalidator.cpp
    utils/runtimeuisettings.cpp
    widgets/ledgerlymainwindow.cpp
    wrappers/cashboxstatuswrapper.cpp
    wrappers/sessionwrapper.cpp
)
tolva_check_unique(LEDGERLY_SOURCES cashier/src/ledgerly_sources.cmake)
