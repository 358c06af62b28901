# What the Windows cross build takes from the build machine instead of from packages for the
# target: GoogleTest compiled from Debian's source package with the cross compiler, and the
# header-only CLI11, nlohmann-json and toml++ through a folder of links to exactly their headers
# (adding /usr/include itself would put the build machine's C library in front of mingw's).
if(DUNEL_BUILD_GUI)
    message(FATAL_ERROR "The Windows build has no window: configure it with DUNEL_BUILD_GUI=OFF")
endif()

set(DUNEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")
if(NOT EXISTS ${DUNEL_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${DUNEL_GTEST_SOURCE}: apt-get install googletest")
endif()
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${DUNEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
    endif()
endforeach()

set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(dir CLI nlohmann toml++)
    if(NOT EXISTS /usr/include/${dir})
        message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${dir} ${host_headers}/${dir} SYMBOLIC)
endforeach()
set(CLI11_INCLUDE_DIR ${host_headers} CACHE PATH "" FORCE)
set(TOMLPP_INCLUDE_DIR ${host_headers} CACHE PATH "" FORCE)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES ${host_headers})

# Windows 8 API level (CancelIoEx, GetTickCount64); Unicode-independent A calls are used.
add_compile_definitions(_WIN32_WINNT=0x0602 WIN32_LEAN_AND_MEAN NOMINMAX
                        # gmtime_r and localtime_r, as on POSIX
                        _POSIX_THREAD_SAFE_FUNCTIONS)
add_link_options(-static -static-libgcc -static-libstdc++)
