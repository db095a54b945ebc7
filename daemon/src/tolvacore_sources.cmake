# Sources of tolvacore, relative to daemon/src. One file a line.
set(TOLVACORE_SOURCES
    utils/loghelpers.cpp
    data/cashier.cpp
    data/registrationflags1290.cpp
    data/regreasons.cpp
    data/fdfnames.cpp
    data/ofdsettings.cpp
    data/ravelsessiondata.cpp
    print/printformat.cpp
    print/printbitmap.cpp
    print/bbcode/barcodenames.cpp
    print/documentblock.cpp
    print/textprinterdocument.cpp
    utils/fixnumber.cpp
    utils/inn.cpp
    data/modeldata.cpp
)
