# The sources of the client library quillon beside the tolvacore objects, one a line, sorted.
set(QUILLON_SOURCES
    cashboxconnectioncfg.cpp
    cashboxserviceapi.cpp
    httpexchange.cpp
    serviceanswer.cpp
    servicerequest.cpp
)
tolva_check_unique(QUILLON_SOURCES client/quillon_sources.cmake)
