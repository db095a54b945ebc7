# Sources of tolvadaemoncore, relative to daemon/src. One file a line, grouped by folder and
# sorted.
set(TOLVADAEMONCORE_SOURCES
    cfg/apiconfig.cpp
    cfg/apiconfigstore.cpp
    cfg/basecoreconfigdata.cpp
    cfg/baseiniconfigstore.cpp
    cfg/coreconfigdb.cpp
    cfg/coreconfigstore.cpp
    cfg/receiptconfigdata.cpp
    fr/frapi.cpp
    fr/frmsg.cpp
    fr/frwrapper.cpp
    fr/fsprefix.cpp
    fs/basemsgcontainer.cpp
    fs/keysmsgcontainer.cpp
    fs/labelnotifycontainer.cpp
    fs/labeltestcontainer.cpp
    fs/msgcontainerconst.cpp
    fs/ofdmsgcontainer.cpp
    print/bbcode/bbcodeparser.cpp
    print/bbcode/bbdebug.cpp
    print/bbcode/bbdocument.cpp
    print/bbcode/bbelement.cpp
    print/bbcode/bbnode.cpp
    print/bbcode/bbtext.cpp
    print/printdocumentformatter.cpp
    resources/configdb.qrc
    resources/icons.qrc
    utils/basedbinitializer.cpp
    utils/basesqlitedbconnector.cpp
    utils/networkinterfaces.cpp
    utils/sessionmessage.cpp
    utils/syncsocketwrapper.cpp
)
tolva_check_unique(TOLVADAEMONCORE_SOURCES "daemon/src/tolvadaemoncore_sources.cmake")
