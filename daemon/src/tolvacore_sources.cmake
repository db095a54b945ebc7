# Sources of tolvacore, relative to daemon/src. One file a line.
set(TOLVACORE_SOURCES
    utils/loghelpers.cpp
    print/printformat.cpp
    print/printbitmap.cpp
    print/bbcode/barcodenames.cpp
    print/documentblock.cpp
    print/textprinterdocument.cpp
)
