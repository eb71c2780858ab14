# The 64-bit Windows build of the same sources, for the Windows-side tests under Wine on
# machines that cannot run i386 code.
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(MINGW_PROCESSOR x86_64)
set(MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
