# Cross-building the Linux program for another processor with Debian's cross
# compilers (g++-TRIPLE). Set GSV_CROSS_TRIPLE, for example
# -DGSV_CROSS_TRIPLE=aarch64-linux-gnu; the processor is its first part.
set(GSV_CROSS_TRIPLE "" CACHE STRING "Target triple of the cross compiler")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GSV_CROSS_TRIPLE)
if(NOT GSV_CROSS_TRIPLE)
  message(FATAL_ERROR "Set GSV_CROSS_TRIPLE, for example aarch64-linux-gnu")
endif()
string(REGEX REPLACE "-.*" "" processor "${GSV_CROSS_TRIPLE}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${GSV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GSV_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${GSV_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
