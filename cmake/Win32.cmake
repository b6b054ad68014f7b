# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake): the portable code, the
# Win32 backend, tintorel.exe and the test programs that run under Wine. FreeType, fontconfig,
# D-Bus, libpng and Google Benchmark have no mingw builds here, so their parts stay out: the
# virtual desktop draws its text with GDI.
foreach(dir IN LISTS TINTOREL_DIRS)
  add_subdirectory(${dir})
endforeach()
tintorel_backend_table()
# A window program (no console), with its icon, version and manifest.
set_target_properties(tintorel PROPERTIES WIN32_EXECUTABLE ON)
target_sources(tintorel PRIVATE ${TINTOREL_WIN32_RESOURCES})

if(TINTOREL_BUILD_TESTS)
  # GoogleTest from Debian's source package, built with this compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  enable_testing()
  add_library(tintorel_test_support INTERFACE)
  target_include_directories(tintorel_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tintorel_test_support INTERFACE tintorel_files)
  add_subdirectory(tests/win32)
endif()
