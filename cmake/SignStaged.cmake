# CPack runs this after installing into its staging folder and before packing: when the build
# signs (scripts/build-windows with TRASVIK_SIGN_PKCS12), the program is signed there, after the
# strip, so the installer holds the signed file.
if(NOT "$ENV{TRASVIK_SIGN_PKCS12}" STREQUAL "")
  file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
  if(NOT programs)
    message(FATAL_ERROR "No program to sign in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  endif()
  execute_process(COMMAND "${CPACK_TRASVIK_SIGN_SCRIPT}" ${programs} COMMAND_ERROR_IS_FATAL ANY)
endif()
