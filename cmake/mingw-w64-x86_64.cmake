# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the posix-threads compilers, which
# std::thread and std::mutex need). TRASVIK_WINDOWS_PREFIXES lists the folders holding the
# Windows builds of the libraries (scripts/build-windows makes them); they are searched as
# Windows roots, never the Linux system.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRASVIK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRASVIK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRASVIK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TRASVIK_MINGW}-windres)
set(CMAKE_AR ${TRASVIK_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TRASVIK_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again: hand them the prefixes too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRASVIK_WINDOWS_PREFIXES)
if(NOT TRASVIK_WINDOWS_PREFIXES AND DEFINED ENV{TRASVIK_WINDOWS_PREFIXES})
  set(TRASVIK_WINDOWS_PREFIXES "$ENV{TRASVIK_WINDOWS_PREFIXES}")
endif()
string(REPLACE ":" ";" TRASVIK_WINDOWS_PREFIXES "${TRASVIK_WINDOWS_PREFIXES}")

set(CMAKE_FIND_ROOT_PATH /usr/${TRASVIK_MINGW} ${TRASVIK_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the Windows prefixes' .pc files.
set(PKG_CONFIG_EXECUTABLE ${TRASVIK_MINGW}-pkg-config CACHE FILEPATH "")
set(trasvik_pc_dirs /usr/${TRASVIK_MINGW}/lib/pkgconfig)
foreach(p IN LISTS TRASVIK_WINDOWS_PREFIXES)
  list(APPEND trasvik_pc_dirs "${p}/lib/pkgconfig" "${p}/share/pkgconfig")
endforeach()
string(REPLACE ";" ":" trasvik_pc_dirs "${trasvik_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${trasvik_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_STRIP ${TRASVIK_MINGW}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${TRASVIK_MINGW}-objdump CACHE FILEPATH "")
