# Deploy step of the MinGW cross build: Qt 6.4 has no Windows deploy tool on a Linux host, so
# the installed program gets the Qt plugins it loads and, next to it, every DLL that it, those
# plugins and the OpenSSL library Qt loads at run time import (cmake/WindowsDlls.cmake), found
# in the Windows library prefixes and the compiler's runtime folders (libstdc++, libgcc_s,
# libwinpthread).

# Plugins by the folder Qt looks them up in, next to the executable.
set(trasvik_qt_plugins
  platforms Qt6::QWindowsIntegrationPlugin
  styles Qt6::QWindowsVistaStylePlugin
  tls Qt6::QSchannelBackendPlugin Qt6::QTlsBackendOpenSSLPlugin Qt6::QTlsBackendCertOnlyPlugin)
set(trasvik_plugin_dir "")
foreach(item IN LISTS trasvik_qt_plugins)
  if(NOT TARGET ${item})
    set(trasvik_plugin_dir ${item})
  else()
    install(FILES $<TARGET_FILE:${item}> DESTINATION bin/${trasvik_plugin_dir})
  endif()
endforeach()

# Folders holding DLLs: the prefixes' bin folders and the compiler's runtime folders.
set(trasvik_dll_dirs "")
foreach(prefix IN LISTS TRASVIK_WINDOWS_PREFIXES)
  if(IS_DIRECTORY "${prefix}/bin")
    list(APPEND trasvik_dll_dirs "${prefix}/bin")
  endif()
endforeach()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}")
    message(FATAL_ERROR "The MinGW runtime ${runtime} was not found")
  endif()
  get_filename_component(found "${found}" DIRECTORY)
  list(APPEND trasvik_dll_dirs "${found}")
endforeach()
list(REMOVE_DUPLICATES trasvik_dll_dirs)

# Qt's OpenSSL back-end loads libssl at run time: no import names it.
find_file(TRASVIK_LIBSSL_DLL libssl-3-x64.dll PATH_SUFFIXES bin REQUIRED)

install(FILES "${TRASVIK_LIBSSL_DLL}" DESTINATION bin)

install(CODE "
  set(FOLDER \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  set(DLL_DIRS \"${trasvik_dll_dirs}\")
  set(OBJDUMP \"${CMAKE_OBJDUMP}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/WindowsDlls.cmake\")")

# The stand-in gets its DLLs beside it in the build folder, so that folder runs as it is on a
# Windows machine (the demo of scripts/run, without the build's libraries on the path).
add_custom_target(trasvik-sandbox-dlls ALL
  COMMAND ${CMAKE_COMMAND} -DFOLDER=$<TARGET_FILE_DIR:trasvik-sandbox> "-DDLL_DIRS=${trasvik_dll_dirs}"
    -DOBJDUMP=${CMAKE_OBJDUMP} -P ${CMAKE_CURRENT_LIST_DIR}/WindowsDlls.cmake
  VERBATIM)
add_dependencies(trasvik-sandbox-dlls trasvik-sandbox retaguarda-demo-generate)
