# tolva_mocs_without_pch()
# Called once at the end of the top-level list. AUTOMOC gives every target a file of the moc
# output of its headers, mostly empty (the tests include their own .moc). With a precompiled
# header that file would load the whole header, some 200 MB, to compile nothing: on two cores
# the test executables' empty files alone took minutes. The moc output includes the headers it
# needs itself.
function(tolva_mocs_without_pch)
    set(dirs ${CMAKE_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(automoc ${target} AUTOMOC)
            get_target_property(binary_dir ${target} BINARY_DIR)
            if(automoc)
                set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endwhile()
endfunction()
