# The update check decides whether the program may run and the login sends a password, so both
# build settings must use https; plain http is accepted only for loopback hosts (the local
# stand-in and the tests).
function(trasvik_require_safe_origin variable)
  set(value "${${variable}}")
  if(value MATCHES "^https://[^/?#]+")
    return()
  endif()
  if(value MATCHES "^http://(\\[[^]]*\\]|[^/:?#]+)(:[0-9]+)?(/.*)?$")
    string(TOLOWER "${CMAKE_MATCH_1}" host)
    if(host STREQUAL "localhost" OR host STREQUAL "[::1]"
       OR host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
      return()
    endif()
  endif()
  message(FATAL_ERROR
    "${variable} is '${value}': it must be an https:// address. Plain http:// is allowed only "
    "for loopback hosts (127.0.0.0/8, localhost, [::1]), such as the local stand-in service.")
endfunction()
