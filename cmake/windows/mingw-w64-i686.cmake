# Cross-compiling for 32-bit Windows with the distribution's mingw-w64.
# The posix-threads variant: the win32-threads one has no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# A project built against a cross-built Qt names that Qt's prefix here, so
# that its packages are found while the build machine's are not.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DBU_WINDOWS_QT)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${DBU_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
