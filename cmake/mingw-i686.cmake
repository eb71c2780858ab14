# Tiverlank.exe, the 32-bit Windows program that ships. The Win32 thread model: no
# POSIX threads library comes into the executable.
set(MINGW_TRIPLE i686-w64-mingw32)
set(MINGW_PROCESSOR i686)
set(MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
