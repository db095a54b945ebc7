# tolva_program(<target>)
# Writes a program of the system into one folder, build/bin/: tolvadaemonwrapper finds the
# daemon, the service tool and the cashier program beside itself.
set(TOLVA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
function(tolva_program target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TOLVA_PROGRAM_DIR})
endfunction()
