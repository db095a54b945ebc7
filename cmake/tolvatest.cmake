# tolva_add_test(<name> [QUILLON] SOURCES <files...> [CORE <library>] [LIBS <targets...>]
#                [TZS <zones...>] [PCH <target>])
# Builds one QtTest executable and registers it with CTest. With TZS the test is registered
# once per time zone (named <name>_<zone>); otherwise it runs under UTC. Every test gets its own
# data location so that nothing touches the user's folders. With QUILLON the test links the
# client library quillon in place of the static tolvacore (tolva_add_client_test); CORE names
# another library in its place (the service tests link the service tool's library, which holds
# its own build of the core records). PCH names the target whose precompiled header the test
# takes in place of the shared ones (made in the test's folder, with the test's Qt modules).

include(${CMAKE_CURRENT_LIST_DIR}/tolvatestcosts.cmake)

# The precompiled headers of the tests. tst_pch holds QtCore alone: no header in it asks which Qt
# modules a test links (QtTest does: QT_NETWORK_LIB, QT_GUI_LIB, QT_WIDGETS_LIB), so every test
# of a folder can use it, whatever it links. The tests of the daemon's library, of the client
# library and of the cashier program share one each that holds QtTest and the Qt modules their
# sources include too (QtNetwork; QtWidgets for the cashier program's), made with their Qt
# modules' definitions. A precompiled header only serves the definitions it was built with, and
# QtTest defines the test's folder (QT_TESTCASE_BUILDDIR): each folder of tests has its own
# (tst_pch and tst_pch_daemon in daemon/tests, tst_pch_<folder> and tst_pch_quillon_<folder>
# elsewhere), made when its first test needs it.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/tst_pch.cpp
     CONTENT "// Carries the precompiled header of the tests.\n")

# tolva_test_pch(<variable> <name> <libraries> <headers...>): the precompiled header target
# <name> of the tests of the current folder (<name>_<folder> outside daemon/tests), made once.
function(tolva_test_pch var name libs)
    file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    if(NOT folder STREQUAL "daemon/tests")
        string(MAKE_C_IDENTIFIER "${folder}" folder)
        set(name ${name}_${folder})
    endif()
    if(NOT TARGET ${name})
        add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/tst_pch.cpp)
        target_link_libraries(${name} PRIVATE ${libs} Qt6::Test)
        target_precompile_headers(${name} PRIVATE ${ARGN})
    endif()
    set(${var} ${name} PARENT_SCOPE)
endfunction()

# The entry of the batch programs (cmake/tolvabuildtime.cmake): main() runs the test named by the
# link it was started through.
if(NOT TARGET tolvatestbatch)
    add_library(tolvatestbatch STATIC ${CMAKE_SOURCE_DIR}/daemon/tests/harness/testbatchmain.cpp)
    target_include_directories(tolvatestbatch PRIVATE ${CMAKE_SOURCE_DIR}/daemon)
    set_target_properties(tolvatestbatch PROPERTIES AUTOMOC OFF)
endif()

function(tolva_add_test name)
    cmake_parse_arguments(T "QUILLON" "CORE;PCH" "SOURCES;LIBS;TZS" ${ARGN})
    if(NOT T_CORE)
        set(T_CORE tolvacore)
    endif()
    if(TARGET ${name})
        message(FATAL_ERROR "tests.cmake: test '${name}' is listed twice")
    endif()
    add_executable(${name} ${T_SOURCES})
    set_target_properties(${name} PROPERTIES TOLVA_TEST_PROGRAM ON)
    # The folder's tests that build alike are batched once the folder has added them all.
    get_property(batching DIRECTORY PROPERTY TOLVA_TEST_BATCHING)
    if(NOT batching)
        set_property(DIRECTORY PROPERTY TOLVA_TEST_BATCHING ON)
        cmake_language(DEFER CALL tolva_batch_tests)
    endif()
    if(T_QUILLON)
        # quillon carries the tolvacore objects: a second copy of them, or the daemon's library
        # with its service API of the same class name, must not be linked beside it.
        foreach(lib IN ITEMS tolvacore tolvadaemoncore tolvafakeservers)
            if(lib IN_LIST T_LIBS)
                message(FATAL_ERROR "test '${name}': ${lib} cannot be linked beside quillon")
            endif()
        endforeach()
        target_link_libraries(${name} PRIVATE quillon Qt6::Test ${T_LIBS})
    else()
        target_link_libraries(${name} PRIVATE ${T_CORE} Qt6::Test ${T_LIBS})
    endif()
    if(TOLVA_SANITIZE MATCHES "thread")
        # Tells the race detector that QThread::wait() orders the end of a thread.
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/daemon/tests/tsanthreadjoin.cpp)
        target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    endif()
    # daemon/ for the shared "tests/testsupport.h".
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/daemon)
    if(T_PCH)
        target_precompile_headers(${name} REUSE_FROM ${T_PCH})
    elseif(T_QUILLON)
        tolva_test_pch(pch tst_pch_quillon quillon <QtCore/QtCore> <QtNetwork/QtNetwork>
                       <QtTest/QtTest>)
        target_precompile_headers(${name} REUSE_FROM ${pch})
    # The daemon library's header serves the many tests of daemon/tests; a test of it elsewhere
    # takes its folder's tst_pch rather than a header of its own.
    elseif(T_CORE STREQUAL "tolvacore" AND "tolvadaemoncore" IN_LIST T_LIBS
           AND TARGET tolvadaemoncore
           AND CMAKE_CURRENT_SOURCE_DIR STREQUAL "${PROJECT_SOURCE_DIR}/daemon/tests")
        tolva_test_pch(pch tst_pch_daemon tolvadaemoncore <QtCore/QtCore> <QtNetwork/QtNetwork>
                       <QtTest/QtTest>)
        target_precompile_headers(${name} REUSE_FROM ${pch})
    else()
        tolva_test_pch(pch tst_pch Qt6::Core <QtCore/QtCore>)
        target_precompile_headers(${name} REUSE_FROM ${pch})
    endif()
    if(NOT T_TZS)
        set(T_TZS UTC)
        set(single TRUE)
    endif()
    foreach(tz IN LISTS T_TZS)
        if(single)
            set(tname ${name})
        else()
            string(REGEX REPLACE "[^A-Za-z0-9]+" "_" tzs ${tz})
            set(tname ${name}_${tzs})
        endif()
        add_test(NAME ${tname} COMMAND ${name})
        list(FIND TOLVA_TEST_COSTS ${tname} at)
        if(at GREATER_EQUAL 0)
            math(EXPR at "${at} + 1")
            list(GET TOLVA_TEST_COSTS ${at} cost)
            set_tests_properties(${tname} PROPERTIES COST ${cost})
        endif()
        set_tests_properties(${tname} PROPERTIES
            TIMEOUT 300
            ENVIRONMENT "TZ=${tz};QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg-${tname}/data;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg-${tname}/config;XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg-${tname}/cache;HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg-${tname}/home")
    endforeach()
endfunction()

# A test of the client library: tolva_add_test with QUILLON.
function(tolva_add_client_test name)
    tolva_add_test(${name} QUILLON ${ARGN})
endfunction()

# A test on DaemonFixture (daemon/tests/harness/daemonfixture.h): it runs the daemon, the
# register emulator and the seed program of registered storages as child processes, so it
# learns their paths and needs them built. The fixture itself links beside quillon too: it
# needs tolvaemucore and Qt SQL, not the daemon's library.
function(tolva_use_daemon_fixture name)
    target_compile_definitions(${name} PRIVATE
        TOLVADAEMON_PATH="$<TARGET_FILE:tolvadaemon>"
        TOLVAEMU_PATH="$<TARGET_FILE:tolvaemu>"
        TOLVADAEMONSEED_PATH="$<TARGET_FILE:tolvadaemonseed>")
    target_link_libraries(${name} PRIVATE tolvaemucore Qt6::Sql)
    add_dependencies(${name} tolvadaemon tolvaemu tolvadaemonseed)
endfunction()
