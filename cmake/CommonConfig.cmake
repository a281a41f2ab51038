# Settings shared by every target: language level, warnings, Qt strictness, sanitizers.
option(TARVEL_WERROR "Treat compiler warnings as errors" OFF)
option(TARVEL_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Standard C++20 (-std=c++20, not gnu++20): no compiler extension creeps into the sources.
set(CMAKE_CXX_EXTENSIONS OFF)

add_library(tarvel_common INTERFACE)
target_compile_features(tarvel_common INTERFACE cxx_std_20)
target_compile_options(tarvel_common INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<BOOL:${TARVEL_WERROR}>:-Werror>)
target_compile_definitions(tarvel_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_UP_TO=0x060000)

# Every target, tests and benchmarks included, so that a fault in the libraries shows up in
# whichever program reaches it; the tests' environment names the suppressions (tests/).
if(TARVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # gcc's flow analysis sees through the instrumentation badly: it warns of uninitialised
  # members inside the standard library's <regex> that the plain build finds initialised.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
