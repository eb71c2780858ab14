# The same 32-bit Windows build for the Windows-side tests, which run under Wine. The
# POSIX thread model, whose std::thread and std::mutex GoogleTest and the tests use.
set(MINGW_TRIPLE i686-w64-mingw32)
set(MINGW_PROCESSOR i686)
set(MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
