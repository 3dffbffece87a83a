# Deploy step of the MinGW cross build: Qt 6.4 has no Windows deploy tool on a Linux host, so
# the installed program gets the Qt plugins it loads and, next to it, every DLL that it, those
# plugins and the OpenSSL library Qt loads at run time import, found in the Windows library
# prefixes and the compiler's runtime folders (libstdc++, libgcc_s, libwinpthread).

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

install(CODE "
  set(trasvik_objdump \"${CMAKE_OBJDUMP}\")
  set(trasvik_dll_dirs \"${trasvik_dll_dirs}\")
  set(trasvik_extra_dlls \"${TRASVIK_LIBSSL_DLL}\")")
install(CODE [[
  cmake_policy(PUSH)
  cmake_policy(VERSION 3.25)
  set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(INSTALL ${trasvik_extra_dlls} DESTINATION "${bin}")
  file(GLOB queue "${bin}/*.exe" "${bin}/*.dll" "${bin}/*/*.dll")
  set(seen "")
  while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${trasvik_objdump}" -p "${file}" OUTPUT_VARIABLE imports
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "objdump could not read ${file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${imports}")
    foreach(name IN LISTS names)
      string(REPLACE "DLL Name: " "" name "${name}")
      string(TOLOWER "${name}" key)
      if(key IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${key}")
      # Not found in any folder: a Windows system DLL.
      foreach(dir IN LISTS trasvik_dll_dirs)
        if(EXISTS "${dir}/${name}")
          file(INSTALL "${dir}/${name}" DESTINATION "${bin}")
          list(APPEND queue "${bin}/${name}")
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  cmake_policy(POP)
]])
