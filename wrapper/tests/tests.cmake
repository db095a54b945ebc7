# One QtTest executable an area of the wrapper, sorted.
tolva_add_test(tst_srvmanifest SOURCES tst_srvmanifest.cpp testhost.qrc LIBS tolvawrapper)
target_compile_definitions(tst_srvmanifest PRIVATE TOLVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
tolva_add_test(tst_srvwrapper SOURCES tst_srvwrapper.cpp LIBS tolvawrapper)
tolva_add_test(tst_trayicon SOURCES tst_trayicon.cpp testhost.qrc LIBS tolvawrapper)
tolva_add_test(tst_wrapperdaemon SOURCES tst_wrapperdaemon.cpp LIBS tolvadaemoncore tolvaemucore)
tolva_add_test(tst_wrapperhost SOURCES tst_wrapperhost.cpp LIBS tolvawrapper)

foreach(test tst_srvmanifest tst_srvwrapper tst_trayicon tst_wrapperhost)
    add_dependencies(${test} wrapchild)
endforeach()
target_compile_definitions(tst_wrapperhost PRIVATE WRAPPERHOST_PATH="$<TARGET_FILE:wrapperhost>"
                                                   WRAPCHILD_PATH="$<TARGET_FILE:wrapchild>")
add_dependencies(tst_wrapperhost wrapperhost)
target_compile_definitions(tst_srvwrapper PRIVATE WRAPCHILD_PATH="$<TARGET_FILE:wrapchild>")
target_compile_definitions(tst_trayicon PRIVATE WRAPCHILD_PATH="$<TARGET_FILE:wrapchild>")

# The end-to-end test runs the programs of build/bin: the wrapper supervising the daemon, on
# the daemon fixture's emulator and folders.
tolva_use_daemon_fixture(tst_wrapperdaemon)
target_compile_definitions(tst_wrapperdaemon PRIVATE
    TOLVADAEMONWRAPPER_PATH="$<TARGET_FILE:tolvadaemonwrapper>")
add_dependencies(tst_wrapperdaemon tolvadaemonwrapper)

# These bind the control port 65101 and end programs by their executable's file (wrapchild of
# this folder, tolvadaemon of build/bin, which the daemon fixture's tests run too): one at a time.
set_tests_properties(tst_srvwrapper tst_trayicon tst_wrapperdaemon tst_wrapperhost
                     PROPERTIES RUN_SERIAL TRUE)
