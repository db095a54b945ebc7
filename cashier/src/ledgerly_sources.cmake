# The sources of ledgerlycore (everything of the cashier program but main.cpp), one a line,
# grouped by folder and sorted.
set(LEDGERLY_SOURCES
    handlers/approothandler.cpp
    handlers/basecorehandler.cpp
    handlers/loginhandler.cpp
    handlers/uicashboxserviceapi.cpp
    ledgerlyroot.cpp
    logs/sendmailhelper.cpp
    logs/smtpclient/src/emailaddress.cpp
    logs/smtpclient/src/mimeattachment.cpp
    logs/smtpclient/src/mimecontentformatter.cpp
    logs/smtpclient/src/mimefile.cpp
    logs/smtpclient/src/mimehtml.cpp
    logs/smtpclient/src/mimeinlinefile.cpp
    logs/smtpclient/src/mimemessage.cpp
    logs/smtpclient/src/mimemultipart.cpp
    logs/smtpclient/src/mimepart.cpp
    logs/smtpclient/src/mimetext.cpp
    logs/smtpclient/src/quotedprintable.cpp
    logs/smtpclient/src/smtpclient.cpp
    logs/supportmailer.cpp
    resources/ledgerly.qrc
    utils/abstractvideofilter.cpp
    utils/hostinterfaces.cpp
    utils/runtimeuisettings.cpp
    utils/sbarcodefilter.cpp
    widgets/ledgerlymainwindow.cpp
    wrappers/cashboxstatuswrapper.cpp
    wrappers/sessionwrapper.cpp
)
tolva_check_unique(LEDGERLY_SOURCES cashier/src/ledgerly_sources.cmake)
