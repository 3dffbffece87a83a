# QCoro for the MinGW cross build: Debian's source archive does not serve QCoro, so the
# headers Debian installs for Linux (qcoro-qt6-dev; plain C++ and Qt, the same on Windows) are
# used, and the one compiled part the program needs, QTimer awaiting (QCoro::sleepFor), is
# compiled from src/qcoro. The targets carry the names of QCoro's own CMake package.
set(TRASVIK_QCORO_INCLUDE_DIR /usr/include/qcoro6 CACHE PATH "QCoro's headers (qcoro-qt6-dev)")
if(NOT EXISTS "${TRASVIK_QCORO_INCLUDE_DIR}/qcoro/qcorotask.h")
  message(FATAL_ERROR "QCoro's headers not found in ${TRASVIK_QCORO_INCLUDE_DIR} (package qcoro-qt6-dev)")
endif()

add_library(trasvik_qcoro STATIC ${CMAKE_SOURCE_DIR}/src/qcoro/QCoroTimer.cpp)
target_include_directories(trasvik_qcoro SYSTEM PUBLIC
  ${TRASVIK_QCORO_INCLUDE_DIR} ${TRASVIK_QCORO_INCLUDE_DIR}/qcoro ${TRASVIK_QCORO_INCLUDE_DIR}/QCoro)
# Linked into the program, not exported from a DLL.
target_compile_definitions(trasvik_qcoro PUBLIC QCOROCORE_STATIC_DEFINE QCORONETWORK_STATIC_DEFINE)
target_compile_features(trasvik_qcoro PUBLIC cxx_std_20)
target_link_libraries(trasvik_qcoro PUBLIC Qt6::Core)
set_target_properties(trasvik_qcoro PROPERTIES AUTOMOC OFF)
add_library(QCoro6::Core ALIAS trasvik_qcoro)
add_library(QCoro6::Network ALIAS trasvik_qcoro)
