# What keeps the build short on two cores. tolva_build_time_settings() is called once at the end
# of the top-level list, when every target exists, so new libraries and sources take these
# settings without a line of their own.
#
# Unity build: each library compiles its sources in batches of up to TOLVA_UNITY_BATCH files,
# one translation unit a batch, so that the headers they share are parsed once a batch rather than
# once a file. This holds for every static, shared and object library with more than one source;
# programs build file by file (the tests in batches of their own, see tolva_batch_tests).
# scripts/unity-groups.py makes the batches at configuration: two files that declare the same
# file-local name (in an anonymous namespace, a static, a namespace-scope constant or type) go
# into different batches, and a file with a using-directive or a macro at file scope builds on
# its own. A source that still cannot share a translation unit is named in TOLVA_UNITY_SKIP
# below, with the reason. A file with compile definitions or options of its own builds on its
# own anyway.
# -DTOLVA_UNITY=OFF builds file by file everywhere (a quicker rebuild after touching one file).
option(TOLVA_UNITY "Build the libraries' sources in unity batches" ON)
set(TOLVA_UNITY_BATCH 16 CACHE STRING "Sources in one unity batch at most")
find_program(TOLVA_PYTHON3_UNITY NAMES python3)

# Sources that build outside the unity batches of their library or the batches of the tests
# (paths from the top of the checkout), each with the reason.
set(TOLVA_UNITY_SKIP
    # Its anonymous enumeration's Receipt hides the receipt document class of docs/receiptdoc.h,
    # which other tests include.
    daemon/tests/tst_frdocs.cpp
)

# The moc file that AUTOMOC adds to each target (the moc output of its headers, mostly empty: the
# tests include their own .moc) builds without the precompiled header: with it, that file would
# load the whole header, some 200 MB, to compile nothing.
function(tolva_build_time_settings)
    set(skip ${TOLVA_UNITY_SKIP})
    list(TRANSFORM skip PREPEND ${CMAKE_SOURCE_DIR}/)
    set(unity_list)
    set(unity_targets)
    set(dirs ${CMAKE_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            get_target_property(binary_dir ${target} BINARY_DIR)
            get_target_property(source_dir ${target} SOURCE_DIR)
            if(TOLVA_UNITY AND TOLVA_PYTHON3_UNITY AND type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$")
                get_target_property(sources ${target} SOURCES)
                set(cpps)
                foreach(source IN LISTS sources)
                    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
                        if(NOT IS_ABSOLUTE ${source})
                            set(source ${source_dir}/${source})
                        endif()
                        if(NOT source IN_LIST skip)
                            list(APPEND cpps ${source})
                        endif()
                    endif()
                endforeach()
                list(LENGTH cpps count)
                if(count GREATER 1)
                    list(APPEND unity_targets ${target})
                    foreach(source IN LISTS cpps)
                        string(APPEND unity_list "${target}\t${source}\n")
                    endforeach()
                endif()
            endif()
            get_target_property(automoc ${target} AUTOMOC)
            if(NOT automoc)
                continue()
            endif()
            set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endforeach()
    endwhile()
    if(NOT unity_targets)
        return()
    endif()
    # In group mode a source without a group builds on its own.
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_SOURCE_DIR}/scripts/unity-groups.py)
    set(in ${CMAKE_BINARY_DIR}/unity-sources.txt)
    set(out ${CMAKE_BINARY_DIR}/unity-groups.txt)
    file(WRITE ${in} "${unity_list}")
    execute_process(COMMAND ${TOLVA_PYTHON3_UNITY} ${CMAKE_SOURCE_DIR}/scripts/unity-groups.py
                            ${TOLVA_UNITY_BATCH} ${in} ${out}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "scripts/unity-groups.py failed (${result})")
    endif()
    set_target_properties(${unity_targets} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    file(STRINGS ${out} rows)
    foreach(row IN LISTS rows)
        string(REPLACE "\t" ";" row "${row}")
        list(LENGTH row fields)
        if(fields EQUAL 3)
            list(GET row 0 target)
            list(GET row 1 source)
            list(GET row 2 group)
        endif()
        if(fields EQUAL 3 AND NOT group STREQUAL "")
            set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP ${group})
        endif()
    endforeach()
endfunction()

# Test batches: the test programs of a folder that build alike (the same compile definitions,
# options, include folders, precompiled header and libraries) are compiled in batches of up to
# TOLVA_TEST_BATCH, one translation unit and one executable a batch, so that the headers they
# share are parsed, and the templates they share compiled, once a batch rather than once a test.
# Each test keeps its name: the batch program runs the test named by the file it is started
# through, and a link of each test's name to it stands where the test's own program would
# (CTest runs those). scripts/unity-groups.py --programs keeps two tests that declare one name at
# file scope in different batches; a test with a using-directive or a macro of its own at file
# scope, more than one source or a main() of its own builds as before. Each test's own program
# stays a target outside "all" (`cmake --build build --target tst_x` builds it alone, a shorter
# rebuild while working on one test). -DTOLVA_UNITY=OFF builds every test alone.
set(TOLVA_TEST_BATCH 8 CACHE STRING "Test programs in one batch program at most")

# Called at the end of each folder that adds tests (tolva_add_test defers it).
function(tolva_batch_tests)
    if(NOT TOLVA_UNITY OR NOT TOLVA_PYTHON3_UNITY)
        return()
    endif()
    get_property(tests DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    string(MAKE_C_IDENTIFIER "${folder}" folder)
    set(skip ${TOLVA_UNITY_SKIP})
    list(TRANSFORM skip PREPEND ${CMAKE_SOURCE_DIR}/)
    set(unity_list)
    foreach(test IN LISTS tests)
        get_target_property(program ${test} TOLVA_TEST_PROGRAM)
        get_target_property(sources ${test} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(NOT program OR NOT count EQUAL 1)
            continue()
        endif()
        if(NOT IS_ABSOLUTE ${sources})
            set(sources ${CMAKE_CURRENT_SOURCE_DIR}/${sources})
        endif()
        file(STRINGS ${sources} mains REGEX "^QTEST_(GUILESS_|APPLESS_)?MAIN\\(")
        if(NOT mains OR sources IN_LIST skip)
            continue()
        endif()
        # Alike: the same options, include folders, precompiled header and output folder, the
        # same core library first and the same Qt modules of those that change what QtTest
        # declares (Network, Gui, Widgets). The other libraries and the compile definitions are
        # joined for the batch (they name helpers and the paths of programs), unless a
        # definition of the same name differs.
        set(key)
        foreach(property IN ITEMS COMPILE_OPTIONS INCLUDE_DIRECTORIES
                                  PRECOMPILE_HEADERS_REUSE_FROM RUNTIME_OUTPUT_DIRECTORY)
            get_target_property(value ${test} ${property})
            string(APPEND key "${property}=${value}\n")
        endforeach()
        get_target_property(libraries ${test} LINK_LIBRARIES)
        list(GET libraries 0 core)
        set(qt ${libraries})
        list(FILTER qt INCLUDE REGEX "^Qt6::(Network|Gui|Widgets)$")
        list(SORT qt)
        string(APPEND key "core=${core}\nqt=${qt}\n")
        string(MD5 family "${key}")
        string(SUBSTRING ${family} 0 6 family)
        get_target_property(definitions ${test} COMPILE_DEFINITIONS)
        if(definitions)
            foreach(definition IN LISTS definitions)
                string(REGEX REPLACE "=.*" "" name "${definition}")
                if(DEFINED definition_${family}_${name}
                   AND NOT definition_${family}_${name} STREQUAL definition)
                    set(family ${family}_${test})
                    break()
                endif()
            endforeach()
            foreach(definition IN LISTS definitions)
                string(REGEX REPLACE "=.*" "" name "${definition}")
                set(definition_${family}_${name} "${definition}")
            endforeach()
        endif()
        set(family tst_batch_${folder}_${family})
        string(APPEND unity_list "${family}\t${sources}\n")
        string(MD5 id "${sources}")
        set(test_${id} ${test})
    endforeach()
    if(NOT unity_list)
        return()
    endif()
    set(in ${CMAKE_CURRENT_BINARY_DIR}/test-batch-sources.txt)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/test-batches.txt)
    file(WRITE ${in} "${unity_list}")
    execute_process(COMMAND ${TOLVA_PYTHON3_UNITY} ${CMAKE_SOURCE_DIR}/scripts/unity-groups.py
                            --programs ${TOLVA_TEST_BATCH} ${in} ${out}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "scripts/unity-groups.py failed (${result})")
    endif()
    file(STRINGS ${out} rows)
    set(batches)
    foreach(row IN LISTS rows)
        string(REPLACE "\t" ";" row "${row}")
        list(LENGTH row fields)
        if(NOT fields EQUAL 3)
            continue()
        endif()
        list(GET row 1 source)
        list(GET row 2 batch)
        string(MD5 id "${source}")
        list(APPEND batch_${batch} ${test_${id}})
        if(NOT batch IN_LIST batches)
            list(APPEND batches ${batch})
        endif()
    endforeach()
    foreach(batch IN LISTS batches)
        list(LENGTH batch_${batch} count)
        if(count LESS 2)
            continue()
        endif()
        list(GET batch_${batch} 0 first)
        set(sources)
        set(depends)
        set(libraries)
        set(definitions)
        foreach(test IN LISTS batch_${batch})
            get_target_property(source ${test} SOURCES)
            list(APPEND sources ${source})
            get_target_property(test_libraries ${test} LINK_LIBRARIES)
            list(APPEND libraries ${test_libraries})
            get_target_property(test_definitions ${test} COMPILE_DEFINITIONS)
            if(test_definitions)
                list(APPEND definitions ${test_definitions})
            endif()
            get_target_property(test_depends ${test} MANUALLY_ADDED_DEPENDENCIES)
            if(test_depends)
                list(APPEND depends ${test_depends})
            endif()
            set_target_properties(${test} PROPERTIES EXCLUDE_FROM_ALL ON)
        endforeach()
        add_executable(${batch} ${sources})
        foreach(property IN ITEMS COMPILE_OPTIONS INCLUDE_DIRECTORIES RUNTIME_OUTPUT_DIRECTORY)
            get_target_property(value ${first} ${property})
            if(value)
                set_property(TARGET ${batch} PROPERTY ${property} "${value}")
            endif()
        endforeach()
        list(REMOVE_DUPLICATES libraries)
        list(REMOVE_DUPLICATES definitions)
        set_property(TARGET ${batch} PROPERTY LINK_LIBRARIES "${libraries}")
        set_property(TARGET ${batch} PROPERTY COMPILE_DEFINITIONS "${definitions}")
        # A test source in a batch is a header of its translation unit: GCC would warn of each
        # test class whose members use a type of the file's anonymous namespace.
        target_compile_options(${batch} PRIVATE
            $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        target_link_libraries(${batch} PRIVATE tolvatestbatch)
        get_target_property(pch ${first} PRECOMPILE_HEADERS_REUSE_FROM)
        if(pch)
            target_precompile_headers(${batch} REUSE_FROM ${pch})
        endif()
        if(depends)
            list(REMOVE_DUPLICATES depends)
            add_dependencies(${batch} ${depends})
        endif()
        set_target_properties(${batch} PROPERTIES AUTOMOC ON UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE 0
            UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"tests/harness/testbatch.h\"")
        # The links of the tests' names, beside the batch program: hard links, so that a test
        # started through one finds its own name as its program's path (the system reads the
        # running program's path as the link it was started through), as a test that starts
        # itself again or names its output after itself needs. Made again after each link of the
        # batch, which writes a new file.
        set(links)
        foreach(test IN LISTS batch_${batch})
            list(APPEND links COMMAND ln -f $<TARGET_FILE:${batch}>
                 $<TARGET_FILE_DIR:${batch}>/${test})
        endforeach()
        add_custom_command(TARGET ${batch} POST_BUILD ${links} VERBATIM)
    endforeach()
endfunction()
