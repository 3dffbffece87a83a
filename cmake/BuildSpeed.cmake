# Build speed: a faster linker and precompiled headers for the heavy, widely included headers
# (Qt, QCoro, the JSON library, Qt Test, cpp-httplib). The compiler cache is chosen by the
# scripts (CMAKE_CXX_COMPILER_LAUNCHER), so a plain configure needs nothing extra.

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(TRASVIK_MOLD mold)
  if(TRASVIK_MOLD AND NOT MINGW) # the MinGW linker has no mold
    target_link_options(trasvik_settings INTERFACE -fuse-ld=mold)
  endif()
  # A precompiled header that does not match is skipped silently otherwise.
  target_compile_options(trasvik_settings INTERFACE -Winvalid-pch)
endif()

option(TRASVIK_PCH "Precompile the heavy headers" ON)

set(TRASVIK_PCH_CORE
  <memory> <optional> <string> <vector> <functional>
  <QObject> <QString> <QStringList> <QByteArray> <QList> <QMap> <QUrl> <QDateTime>
  <nlohmann/json.hpp> <qcorotask.h>)
set(TRASVIK_PCH_WIDGETS ${TRASVIK_PCH_CORE}
  <QWidget> <QLabel> <QPushButton> <QBoxLayout> <QLineEdit> <QDialog> <QProgressBar>)

# trasvik_precompile(<target> <header list variable>)
function(trasvik_precompile target list)
  if(TRASVIK_PCH)
    target_precompile_headers(${target} PRIVATE ${${list}})
  endif()
endfunction()

# trasvik_reuse_precompiled(<target> <host target>): same flags as the host, so share its header.
function(trasvik_reuse_precompiled target host)
  if(TRASVIK_PCH)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()
