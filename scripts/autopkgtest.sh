#!/usr/bin/env bash
# Runs the package's own tests (debian/tests) against the packages scripts/package.sh wrote into
# dist/, with autopkgtest, in a throwaway root of this machine's release: autopkgtest's unshare
# runner, in a root that mmdebstrap makes from the archive this machine's apt uses. Nothing is
# installed into the machine itself; the root's tarball is kept in build/autopkgtest/ for the next
# run, and each run unpacks it afresh and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-sources.sh

release=$(release_codename)
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -S Version)
source=$(main_source) || { echo "no apt source on this machine serves $release main" >&2; exit 1; }
security=$(main_source "$release-security") || true

# One apt source line for mmdebstrap, with the key the machine's apt checks it with.
line() {
  local uri=${1%%$'\t'*} signed=${1#*$'\t'}
  printf 'deb %s%s %s main\n' "${signed:+[signed-by=$signed] }" "$uri" "$2"
}

tarball="$PWD/build/autopkgtest/$release-$arch.tar"
if [ ! -s "$tarball" ]; then
  mkdir -p "$(dirname "$tarball")"
  echo "== a $release root for the package's tests, from the archive this machine's apt uses"
  # What the tests install anyway, in the root from the start.
  { line "$source" "$release"; line "$source" "$release-updates"; [ -z "$security" ] || line "$security" "$release-security"; } |
    mmdebstrap --quiet --variant=apt --arch="$arch" --include=openbox,xvfb,xauth,x11-utils,libgtk-3-0 \
      "$release" "${tarball%.tar}.new.tar" -
  mv "${tarball%.tar}.new.tar" "$tarball"
fi

echo "== autopkgtest of tiverlank $version in a throwaway $release root"
output="$PWD/build/autopkgtest/output"
rm -rf "$output"
# The root holds no package lists: apt updates them first (-U).
exec autopkgtest -U --output-dir "$output" "dist/tiverlank_${version}.dsc" "dist/tiverlank_${version}_${arch}.deb" \
  -- unshare --release "$release" --arch "$arch" --tarball "$tarball"
