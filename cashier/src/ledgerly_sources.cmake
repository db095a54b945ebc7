# The sources of ledgerlycore (everything of the cashier program but main.cpp), one a line,
# grouped by folder and sorted.
set(LEDGERLY_SOURCES
    handlers/approothandler.cpp
    handlers/basecorehandler.cpp
    handlers/fiscalizationhandler.cpp
    handlers/loginhandler.cpp
    handlers/receipthandler.cpp
    handlers/reportscorehandler.cpp
    handlers/uicashboxserviceapi.cpp
    ledgerlyroot.cpp
    resources/ledgerly.qrc
    utils/hostinterfaces.cpp
    utils/runtimeuisettings.cpp
    widgets/ledgerlymainwindow.cpp
    wrappers/baseworkincomingwrapper.cpp
    wrappers/calcreportincomingwrapper.cpp
    wrappers/cashboxstatuswrapper.cpp
    wrappers/cyclecloseincomingwrapper.cpp
    wrappers/cycleopenincomingwrapper.cpp
    wrappers/fscloseincomingwrapper.cpp
    wrappers/incomingregwrapper.cpp
    wrappers/sessionwrapper.cpp
)
tolva_check_unique(LEDGERLY_SOURCES cashier/src/ledgerly_sources.cmake)
