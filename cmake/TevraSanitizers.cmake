# TEVRA_SANITIZE builds every target of ours, tests included, with the given sanitizers.
# Undefined behaviour stops the program instead of printing and carrying on, so that a
# test that meets it fails. Qt, MariaDB Connector/C and the C++ library stay as Debian
# built them: ThreadSanitizer cannot see the locks inside them, hence its suppressions
# (tests/sanitizers/tsan.supp).
if(NOT TEVRA_SANITIZE)
  return()
endif()
string(REPLACE ";" "," TEVRA_SANITIZE "${TEVRA_SANITIZE}")
if(TEVRA_SANITIZE MATCHES "thread" AND TEVRA_SANITIZE MATCHES "address")
  message(FATAL_ERROR "TEVRA_SANITIZE: thread cannot be combined with address")
endif()
add_compile_options(-fsanitize=${TEVRA_SANITIZE} -fno-omit-frame-pointer)
add_link_options(-fsanitize=${TEVRA_SANITIZE})
if(TEVRA_SANITIZE MATCHES "undefined")
  add_compile_options(-fno-sanitize-recover=undefined)
endif()
# GCC's flow analysis sees the sanitizers' checks and then warns of values that may be
# uninitialised inside the C++ library (std::function in <regex>); the normal build keeps
# the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()
