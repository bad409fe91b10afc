# dbu_windows_program(target description [WINDOWED]): the version information
# and icon of a Windows program; WINDOWED makes it a program without a console
# window.
function(dbu_windows_program target description)
    cmake_parse_arguments(ARG "WINDOWED" "" "" ${ARGN})
    if(NOT WIN32)
        return()
    endif()
    set(DBU_PROGRAM ${target})
    set(DBU_FILE_DESCRIPTION "${description}")
    set(DBU_ICON ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dbupdate.ico)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dbupdate.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${DBU_ICON})
    if(ARG_WINDOWED)
        set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    endif()
endfunction()
