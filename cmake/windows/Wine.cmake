# Windows programs of this build run under Wine: tests through CTest (the
# cross-compiling emulator), and anything else through <build>/wine-run.
# Wine gets its own prefix and temp folder under the build folder, of the
# program's own width: with 32-bit Wine installed, the distribution's "wine"
# starts the 32-bit loader for everything, so each width names its loader and
# its prefix's architecture.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    find_program(DBU_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(DBU_WINE_ARCH win64)
    set(mingw_triplet x86_64-w64-mingw32)
else()
    find_program(DBU_WINE wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(DBU_WINE_ARCH win32)
    set(mingw_triplet i686-w64-mingw32)
endif()
set(DBU_WINE_HOME ${CMAKE_BINARY_DIR}/wine)
set(DBU_WINE_PREFIX ${DBU_WINE_HOME}/prefix)
file(MAKE_DIRECTORY ${DBU_WINE_HOME}/tmp)

# The DLLs the programs load, as Windows paths on Wine's drive Z:.
set(dll_dirs ${DBU_WINDOWS_QT}/bin)
file(GLOB gcc_runtime_dirs LIST_DIRECTORIES true /usr/lib/gcc/${mingw_triplet}/*-posix)
list(APPEND dll_dirs ${gcc_runtime_dirs} /usr/${mingw_triplet}/lib)
set(DBU_WINE_PATH "")
foreach(dir ${dll_dirs})
    string(REPLACE "/" "\\" windows_dir "Z:${dir}")
    string(APPEND DBU_WINE_PATH "${windows_dir};")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
