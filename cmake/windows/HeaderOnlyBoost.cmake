# Boost's header-only libraries for the target: the distribution's headers,
# reached through a folder that holds nothing else, since the rest of
# /usr/include belongs to the build machine.
set(boost_headers ${CMAKE_BINARY_DIR}/boost-headers)
file(MAKE_DIRECTORY ${boost_headers})
if(NOT EXISTS ${boost_headers}/boost)
    file(CREATE_LINK /usr/include/boost ${boost_headers}/boost SYMBOLIC)
endif()
set(Boost_INCLUDE_DIR ${boost_headers} CACHE PATH "Boost's headers" FORCE)
set(Boost_NO_BOOST_CMAKE ON)
