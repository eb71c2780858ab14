# Sourced by the commands, from the project's root.
#
# build_shipped_exe: build/win32/Tiverlank.exe, the 32-bit program as it ships (the Win32
# thread model, -Os, link-time optimisation). Build paths are mapped away, so two builds of one
# commit give the same file; the Windows zip carries this very file, and the end-to-end tests
# run it. The measurements' floor is built in the same tree, the same way, when asked for.
build_shipped_exe() {
  cmake --no-warn-unused-cli -S . -B build/win32 -G Ninja --toolchain cmake/mingw-i686.cmake -DTIVERLANK_TESTS=OFF \
    -DTIVERLANK_BENCH=ON -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD=." >/dev/null
  cmake --build build/win32 --target Tiverlank
}

# The Windows-side tests: the same sources built 32-bit with the POSIX thread model (GoogleTest
# needs std::thread), and without link-time optimisation, whose i686 objects mingw's linker
# cannot mix with GoogleTest's. The probe they read windows with is 64-bit: on a kernel that
# runs i386 code only through an emulator, it still runs natively and samples quickly.
windows_tree=build/win32-tests
configure_windows_tree() {
  cmake --no-warn-unused-cli -S . -B "$windows_tree" -G Ninja --toolchain cmake/mingw-i686-posix.cmake \
    -DTIVERLANK_LTO=OFF -DTIVERLANK_SHIPPED_EXE="$PWD/build/win32/Tiverlank.exe" >/dev/null
}
