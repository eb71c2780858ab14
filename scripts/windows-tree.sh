# Sourced by the commands. Tiverlank.exe, the 32-bit program that ships, is built in
# build/win32. The Windows-side tests (GoogleTest, and the end-to-end tests of the
# program under Wine) are built in a tree of their own with the POSIX thread model:
# 32-bit where this machine's kernel runs i386 code, and otherwise, where Wine's
# 32-bit loader cannot start, 64-bit under Wine's 64-bit loader.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  windows_tree=build/win32-tests
  windows_toolchain=cmake/mingw-i686-posix.cmake
else
  windows_tree=build/win64
  windows_toolchain=cmake/mingw-x86_64.cmake
  PATH="$PWD/tests/wine/wine64:$PATH"
  export PATH
fi
