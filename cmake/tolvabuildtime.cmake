# What keeps the build short on two cores. tolva_build_time_settings() is called once at the end
# of the top-level list, when every target exists, so new libraries and sources take these
# settings without a line of their own.
#
# Unity build: each library compiles its sources in batches of up to TOLVA_UNITY_BATCH files,
# one translation unit a batch, so that the headers they share are parsed once a batch rather than
# once a file. This holds for every static, shared and object library with more than one source;
# executables (the tests, one source each) build file by file. scripts/unity-groups.py makes the
# batches at configuration: two files that declare the same file-local name (in an anonymous
# namespace, a static, a namespace-scope constant or type) go into different batches, and a file
# with a using-directive or a macro at file scope builds on its own. A source that still cannot
# share a translation unit is named in TOLVA_UNITY_SKIP below, with the reason. A file with
# compile definitions or options of its own builds on its own anyway.
# -DTOLVA_UNITY=OFF builds file by file everywhere (a quicker rebuild after touching one file).
option(TOLVA_UNITY "Build the libraries' sources in unity batches" ON)
set(TOLVA_UNITY_BATCH 16 CACHE STRING "Sources in one unity batch at most")
find_program(TOLVA_PYTHON3_UNITY NAMES python3)

# Sources that build outside the unity batches of their library (paths from the top of the
# checkout), each with the reason.
set(TOLVA_UNITY_SKIP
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
