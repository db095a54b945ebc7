# tolva_add_test(<name> SOURCES <files...> CORE tolvaservicecore [LIBS <targets...>] [TZS ...])
# The service tests link the service tool's library in place of tolvacore. Sorted by name.
tolva_add_test(tst_servicefirmware SOURCES tst_servicefirmware.cpp CORE tolvaservicegui LIBS tolvaemucore)
tolva_add_test(tst_servicelink SOURCES tst_servicelink.cpp CORE tolvaservicecore LIBS tolvaemucore)
tolva_add_test(tst_servicelogfolder SOURCES tst_servicelogfolder.cpp CORE tolvaservicegui)
tolva_add_test(tst_servicepages SOURCES tst_servicepages.cpp CORE tolvaservicegui LIBS tolvaemucore)
tolva_add_test(tst_servicerecords SOURCES tst_servicerecords.cpp CORE tolvaservicecore TZS UTC Europe/Moscow)
tolva_add_test(tst_servicewindow SOURCES tst_servicewindow.cpp CORE tolvaservicegui LIBS tolvaemucore
               TZS UTC Europe/Moscow)
target_compile_definitions(tst_servicewindow PRIVATE TOLVASERVICE_PATH="$<TARGET_FILE:tolvaservice>")
add_dependencies(tst_servicewindow tolvaservice)
