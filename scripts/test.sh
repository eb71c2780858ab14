#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and runs every test:
# natively on Linux, then the 32-bit Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
source scripts/windows-tree.sh

jobs=$(nproc)
status=0

echo "== native build and tests"
cmake -S . -B build/native -G Ninja -DTIVERLANK_TESTS=ON >/dev/null
cmake --build build/native -j "$jobs"
ctest --test-dir build/native -j "$jobs" --output-on-failure || status=1

echo "== native tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang), and the settings fuzzer"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTIVERLANK_FUZZ=ON -DTIVERLANK_GTK=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" >/dev/null
cmake --build build/sanitize -j "$jobs"
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure || status=1

echo "== Tiverlank.exe, the 32-bit Windows program that ships (build/win32)"
build_shipped_exe

echo "== Windows-side tests under 32-bit Wine ($windows_tree; end to end on build/win32/Tiverlank.exe)"
configure_windows_tree
cmake --build "$windows_tree" -j "$jobs"
ctest --test-dir "$windows_tree" --output-on-failure || status=1

echo "== release packages: built, then checked (contents, metadata, lintian), and the installed package's own tests"
if bash scripts/package.sh; then
  python3 -m unittest -v tests/packages/test_packages.py || status=1
  bash scripts/autopkgtest.sh || status=1
else
  status=1
fi

echo "== the same packages again, from a fresh clone in another folder: byte for byte"
if [ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  rm -rf build/reproduce
  git clone -q . build/reproduce
  if bash build/reproduce/scripts/package.sh >/dev/null && cmp dist/SHA256SUMS build/reproduce/dist/SHA256SUMS; then
    echo "reproducible: $(tr '\n' ' ' <dist/SHA256SUMS)"
  else
    echo "the second build differs" >&2
    status=1
  fi
else
  echo "skipped: the checkout has uncommitted changes, which a clone would not have"
fi

exit "$status"
