# Sourced by the commands: where the Windows build that runs under Wine lives.
# Tiverlank.exe ships as 32-bit code. Where this machine's kernel runs no i386
# code, Wine's 32-bit loader cannot start, so the same sources are also built
# for 64-bit Windows and that build runs the Windows-side tests.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  windows_tree=build/win32
  windows_toolchain=cmake/mingw-i686.cmake
else
  windows_tree=build/win64
  windows_toolchain=cmake/mingw-x86_64.cmake
  PATH="$PWD/tests/wine/wine64:$PATH"
  export PATH
fi
