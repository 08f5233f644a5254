# Compiles the Windows implementations of the platform seam (src/platform/win32) with the mingw-w64
# cross compiler, syntax only: nothing here can run them, but they must stay true to the interfaces.
# Run by CTest as Win32Layer.Compiles when the cross compiler is installed.
#   cmake -DCXX=<cross g++> -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P win32_check.cmake
file(GLOB sources ${SOURCE_DIR}/src/platform/win32/*.cpp)
if(NOT sources)
  message(STATUS "no Windows sources")
  return()
endif()
# Header-only libraries the seam uses, seen through a folder of links so that no other Linux
# header leaks into the Windows compile.
set(shim ${WORK_DIR}/win32-include)
file(REMOVE_RECURSE ${shim})
file(MAKE_DIRECTORY ${shim}/openssl)
file(GLOB ssl_headers /usr/include/openssl/*.h /usr/include/x86_64-linux-gnu/openssl/*.h)
foreach(h IN LISTS ssl_headers)
  get_filename_component(n ${h} NAME)
  file(CREATE_LINK ${h} ${shim}/openssl/${n} SYMBOLIC)
endforeach()
file(CREATE_LINK /usr/include/nlohmann ${shim}/nlohmann SYMBOLIC)
set(failed 0)
foreach(src IN LISTS sources)
  execute_process(
    COMMAND ${CXX} -std=c++2b -fsyntax-only -Wall -Wextra -Wno-unused-parameter
            -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX
            -I${SOURCE_DIR}/src -isystem ${shim} ${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message("${src}:\n${out}${err}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} Windows source(s) do not compile")
endif()
list(LENGTH sources n)
message(STATUS "${n} Windows source(s) compile")
