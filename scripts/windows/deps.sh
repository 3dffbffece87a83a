# Windows builds of the libraries the program, its tests and the stand-in link, made from
# Debian's source packages with MinGW-w64. Sourced by scripts/build-windows.
#
# Each library goes into a folder of its own, <cache>/pkg/<name>-<key>, kept between runs. The
# key is a hash of the library's build function below, its source package version, the
# toolchain file, the compiler and the keys of the libraries it builds on: changing any of
# these rebuilds that library (and those above it) and nothing else.
# After windows_deps, WINDOWS_PREFIXES lists the folders (colon-separated).
# Each library is built by build_<name> <install dir> <prefixes it builds on> <source version>.

WINDOWS_DEPS=$(realpath "${BASH_SOURCE[0]}")
export JOBS WINDOWS_TOOLCHAIN

MINGW=x86_64-w64-mingw32
MINGW_CC=$MINGW-gcc-posix
MINGW_CXX=$MINGW-g++-posix

# Source package of each library and the libraries it needs at build time, in build order.
declare -A DEP_SOURCE=(
  [openssl]=openssl [qtbase]=qt6-base [sqlite3]=sqlite3 [sqlitecpp]=sqlitecpp
  [libzip]=libzip [pugixml]=pugixml [xlsxwriter]=libxlsxwriter [json]=nlohmann-json3
  [httplib]=cpp-httplib [shapelib]=shapelib)
declare -A DEP_NEEDS=([qtbase]=openssl [sqlitecpp]=sqlite3)
DEP_ORDER=(openssl qtbase sqlite3 sqlitecpp libzip pugixml xlsxwriter json httplib shapelib)
declare -A DEP_VERSION=() DEP_KEY=() DEP_DIR=()

# CMake projects: configured with the toolchain file, searched in the given prefixes.
cmake_dep() { # <install dir> <prefixes> <cmake options...>
  local dest=$1 prefixes=$2
  shift 2
  cmake -S . -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
    -DTRASVIK_WINDOWS_PREFIXES="$prefixes" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$dest" "$@" >_configure.log 2>&1
  cmake --build _build -j "$JOBS" >_build.log 2>&1
  cmake --install _build >_install.log 2>&1
}

build_openssl() { # <install dir>
  # Qt loads it at run time for its OpenSSL back-end; the program hashes with libcrypto.
  # The two libraries only: no openssl.exe, engines or legacy provider.
  ./Configure mingw64 --cross-compile-prefix=$MINGW- CC=gcc-posix no-tests shared \
    --prefix="$1" --libdir=lib >_configure.log 2>&1
  make -j "$JOBS" build_libs >_build.log 2>&1
  make install_dev >_install.log 2>&1
}

build_qtbase() { # <install dir> <prefixes: OpenSSL's>
  # Only the modules the program uses; TLS through Schannel, or OpenSSL loaded at run time.
  # The Debian source lacks the tablet and accessibility bridges' third-party code.
  cmake_dep "$1" "$2" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_USE_CCACHE=ON \
    -DINPUT_opengl=no -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_schannel=ON -DINPUT_openssl=runtime -DOPENSSL_ROOT_DIR="$2" \
    -DFEATURE_system_zlib=OFF -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF
}

build_sqlite3() { # <install dir> <prefixes> <version>
  # Its own cross build runs a helper it compiled for Windows; so the single-file amalgamation
  # is made on this machine and compiled with MinGW.
  mkdir -p _host && (cd _host && ../configure >../_configure.log 2>&1 && make sqlite3.c >../_build.log 2>&1)
  $MINGW_CC -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 \
    -DSQLITE_ENABLE_RTREE -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ENABLE_MATH_FUNCTIONS \
    -c _host/sqlite3.c -o _host/sqlite3.o
  mkdir -p "$1/include" "$1/lib/pkgconfig"
  $MINGW-gcc-ar-posix rcs "$1/lib/libsqlite3.a" _host/sqlite3.o
  cp _host/sqlite3.h _host/sqlite3ext.h "$1/include/"
  printf 'prefix=%s\nName: SQLite\nDescription: SQL database engine\nVersion: %s\nLibs: -L${prefix}/lib -lsqlite3\nCflags: -I${prefix}/include\n' \
    "$1" "${3%%-*}" >"$1/lib/pkgconfig/sqlite3.pc"
}

build_sqlitecpp() { # <install dir> <prefixes>
  cmake_dep "$1" "$2" -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_RUN_CPPLINT=OFF \
    -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF -DSQLITECPP_BUILD_EXAMPLES=OFF \
    -DSQLITECPP_USE_STACK_PROTECTION=OFF
}

build_libzip() { # <install dir> <prefixes>
  # A DLL: its header then needs no static-use define. Encryption through Windows' own API.
  cmake_dep "$1" "$2" -DBUILD_SHARED_LIBS=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_pugixml() { # <install dir> <prefixes>
  cmake_dep "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
}

build_xlsxwriter() { # <install dir> <prefixes>
  cmake_dep "$1" "$2" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
}

build_json() { # <install dir> <prefixes>
  cmake_dep "$1" "$2" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_httplib() { # <install dir> <prefixes> <version>
  # The stand-in uses plain HTTP: the header alone, with Windows' socket library.
  mkdir -p "$1/include" "$1/lib/pkgconfig"
  cp httplib.h "$1/include/"
  printf 'prefix=%s\nName: cpp-httplib\nDescription: C++ HTTP server and client\nVersion: %s\nLibs: -lws2_32\nCflags: -I${prefix}/include\n' \
    "$1" "${3%%+*}" >"$1/lib/pkgconfig/cpp-httplib.pc"
}

build_shapelib() { # <install dir>
  ./configure --host=$MINGW CC=$MINGW_CC --prefix="$1" --disable-shared --enable-static \
    >_configure.log 2>&1
  make -j "$JOBS" libshp.la >_build.log 2>&1
  make install-libLTLIBRARIES install-libshp_la_includeHEADERS install-pkgconfigDATA >_install.log 2>&1
}

# Version apt-get source would fetch, e.g. 6.4.2+dfsg-10.
# Says what apt said and fails when it fails, rather than ending the script without a word.
source_version() { # <source package>
  local uris
  uris=$(apt-get source --print-uris "$1" 2>&1) || {
    echo "build-windows: apt-get source --print-uris $1 failed:" >&2
    echo "$uris" >&2
    return 1
  }
  sed -n "s/^'[^']*' ${1}_\(.*\)\.dsc .*/\1/p" <<<"$uris" | head -n 1
}

# Unpacks a source package (Debian's patches applied) into the current folder.
unpack_source() { # <source package> <version> <target dir>
  local src=$1 version=$2 dsc
  dsc="$WINDOWS_CACHE/sources/${src}_${version#*:}.dsc"
  if [ ! -f "$dsc" ]; then
    # (apt's note that it downloads as root, not as its own user, is of no interest.)
    (cd "$WINDOWS_CACHE/sources" &&
      apt-get source --download-only -q "$src=$version" >apt.log 2>&1) || {
      cat "$WINDOWS_CACHE/sources/apt.log" >&2
      return 1
    }
  fi
  dpkg-source --no-copy --no-check -x "$dsc" "$3" >/dev/null
}

windows_deps() {
  local toolchain_hash compiler name dir prefixes key started
  toolchain_hash=$(sha256sum "$WINDOWS_TOOLCHAIN" | cut -c1-64)
  compiler=$($MINGW_CXX --version | head -n 1)
  mkdir -p "$WINDOWS_CACHE/sources" "$WINDOWS_CACHE/pkg" "$WINDOWS_CACHE/work"
  WINDOWS_PREFIXES=""
  for name in "${DEP_ORDER[@]}"; do
    DEP_VERSION[$name]=$(source_version "${DEP_SOURCE[$name]}") || return 1
    [ -n "${DEP_VERSION[$name]}" ] || {
      echo "build-windows: no source package ${DEP_SOURCE[$name]} (deb-src entry missing?)" >&2
      return 1
    }
    prefixes=""
    for dep in ${DEP_NEEDS[$name]:-}; do prefixes+="${prefixes:+:}${DEP_DIR[$dep]}"; done
    key=$( {
      declare -f cmake_dep "build_$name"
      echo "${DEP_VERSION[$name]} $toolchain_hash $compiler"
      for dep in ${DEP_NEEDS[$name]:-}; do echo "${DEP_KEY[$dep]}"; done
    } | sha256sum | cut -c1-16)
    DEP_KEY[$name]=$key
    dir=$WINDOWS_CACHE/pkg/$name-$key
    DEP_DIR[$name]=$dir
    WINDOWS_PREFIXES+="${WINDOWS_PREFIXES:+:}$dir"
    [ -f "$dir/.complete" ] && continue

    started=$SECONDS
    echo "== Windows library $name ${DEP_VERSION[$name]} (key $key) =="
    rm -rf "$dir" "$WINDOWS_CACHE/work/$name-$key"
    unpack_source "${DEP_SOURCE[$name]}" "${DEP_VERSION[$name]}" "$WINDOWS_CACHE/work/$name-$key"
    # In a shell of its own, so that its first failing command stops it.
    if ! (cd "$WINDOWS_CACHE/work/$name-$key" && CCACHE_BASEDIR=$PWD bash -euo pipefail -c \
      'source "$0" && "$1" "$2" "$3" "$4"' "$WINDOWS_DEPS" "build_$name" "$dir" "$prefixes" \
      "${DEP_VERSION[$name]}"); then
      echo "build-windows: building $name failed; logs in $WINDOWS_CACHE/work/$name-$key/_*.log:" >&2
      tail -n 30 "$(ls -t "$WINDOWS_CACHE/work/$name-$key"/_*.log | head -n 1)" >&2
      return 1
    fi
    touch "$dir/.complete"
    rm -rf "$WINDOWS_CACHE/work/$name-$key"
    # Older builds of the same library are of no more use.
    find "$WINDOWS_CACHE/pkg" -maxdepth 1 -name "$name-*" ! -name "$name-$key" -exec rm -rf {} +
    echo "   $name built in $((SECONDS - started)) s"
  done
}
