# Installers: an NSIS setup program for the Windows workstations, a .deb for Debian.
# Only the program is installed; the stand-in, tests, tools and benchmarks stay out.

if(MINGW)
  # The cross build from Debian (scripts/build-windows): a deploy step of its own.
  include(cmake/WindowsDeploy.cmake)
elseif(WIN32)
  # Qt's libraries and plugins next to the executable (windeployqt). Other vcpkg libraries
  # are copied by vcpkg itself at install time (X_VCPKG_APPLOCAL_DEPS_INSTALL, set by the
  # windows-release preset), the compiler runtime below. Linux needs none of this: the .deb
  # relies on Debian's Qt packages, and Qt 6.4 has no deploy step for Linux anyway.
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
    qt_generate_deploy_app_script(
      TARGET trasvik-base-zelto
      OUTPUT_SCRIPT trasvik_deploy_script
      NO_TRANSLATIONS
      NO_COMPILER_RUNTIME)
  else()
    qt_generate_deploy_app_script(
      TARGET trasvik-base-zelto
      FILENAME_VARIABLE trasvik_deploy_script)
  endif()
  install(SCRIPT "${trasvik_deploy_script}")

  # The Visual C++ runtime DLLs go next to the program (bin), so no separate redistributable
  # has to be installed on the workstation.
  include(InstallRequiredSystemLibraries)
endif()

# Values reach cpack exactly as written here (backslashes, "$PROGRAMFILES64").
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "${TRASVIK_PRODUCT_NAME}")
set(CPACK_PACKAGE_VENDOR "${TRASVIK_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "Trasvik <suporte@example.com>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Data-migration tool that brings a customer's legacy data into the web back-office")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Trasvik Base Zelto")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "trasvik-base-zelto-${PROJECT_VERSION}-win64")
  # Start-menu shortcut "Trasvik Base Zelto" to bin\trasvik-base-zelto.exe.
  set(CPACK_PACKAGE_EXECUTABLES "trasvik-base-zelto" "Trasvik Base Zelto")
  set(CPACK_NSIS_PACKAGE_NAME "Trasvik Base Zelto")
  set(CPACK_NSIS_DISPLAY_NAME "Trasvik Base Zelto ${PROJECT_VERSION}")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\trasvik-base-zelto.exe")
  # The installer and its uninstaller wear the program's icon (drawn by src/app/windows).
  set(CPACK_NSIS_MUI_ICON "${CMAKE_BINARY_DIR}/src/app/trasvik-base-zelto.ico")
  set(CPACK_NSIS_MUI_UNIICON "${CMAKE_BINARY_DIR}/src/app/trasvik-base-zelto.ico")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  # The installer keeps its folder under HKLM\Software\<vendor>\<product>; the uninstaller
  # removes that key but not the vendor's, which would stay behind empty. Both go here, the
  # product's a few steps early; a vendor key that other programs still use stays.
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Trasvik Base Zelto")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
      "DeleteRegKey SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\"
  DeleteRegKey /ifempty SHCTX \"Software\\${CPACK_PACKAGE_VENDOR}\"")
  if(MINGW)
    # Debian's NSIS makes 32-bit installers unless told; the program is 64-bit.
    set(CPACK_NSIS_DEFINES "Target amd64-unicode")
    # The optional signing of scripts/build-windows, of the staged (stripped) program.
    set(CPACK_TRASVIK_SIGN_SCRIPT "${PROJECT_SOURCE_DIR}/scripts/windows/sign")
    set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/SignStaged.cmake")
  endif()
else()
  set(CPACK_GENERATOR "DEB")
  set(CPACK_DEBIAN_PACKAGE_NAME "trasvik-base-zelto")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
  # Depends is worked out from the linked libraries by dpkg-shlibdeps (package dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The import report is drawn in DejaVu.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
endif()

include(CPack)
