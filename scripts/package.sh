#!/usr/bin/env bash
# Builds the release packages from this checkout into dist/:
#   Tiverlank-<version>-win32.zip                 Tiverlank.exe, README.txt and LICENSE.txt
#   tiverlank_<version>.dsc, .tar.xz              the Debian source package
#   tiverlank_<version>_<arch>.deb                the native Linux program
#   tiverlank-dbgsym_<version>_<arch>.deb         its debugging symbols
#   SHA256SUMS
# Two builds of the same commit give the same bytes: times come from debian/changelog
# (SOURCE_DATE_EPOCH), build paths are mapped away, archives are normalised.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh package

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -S Timestamp)}
export TZ=UTC LC_ALL=C.UTF-8
build=build/package
dist=dist
rm -rf "$build" "$dist"
mkdir -p "$build" "$dist"

echo "== Tiverlank.exe"
source scripts/windows-tree.sh
build_shipped_exe
zip_dir="$build/zip"
mkdir -p "$zip_dir"
title="Tiverlank $version"
sed -e "s/@VERSION@/$version/" -e "s/@UNDERLINE@/${title//?/=}/" -e 's/$/\r/' packaging/windows/README.txt \
  >"$zip_dir/README.txt"
sed 's/$/\r/' LICENSE >"$zip_dir/LICENSE.txt"
zip="Tiverlank-$version-win32.zip"
python3 scripts/make_zip.py "$dist/$zip" Tiverlank.exe=build/win32/Tiverlank.exe \
  README.txt="$zip_dir/README.txt" LICENSE.txt="$zip_dir/LICENSE.txt"

echo "== tiverlank for Debian: the source package and the binary ones (dpkg-buildpackage)"
# The files git tracks, each as it is in the working tree (committed or not), at the changelog's
# time: the source package is this tree, and nothing a test or tool left beside it.
source="$build/tiverlank-$version"
mkdir -p "$source"
git ls-files -z --cached |
  python3 -c 'import os, sys; sys.stdout.buffer.write(b"".join(p + b"\0" for p in sys.stdin.buffer.read().split(b"\0") if p and os.path.lexists(p)))' |
  tar --null --no-recursion -T - -cf - | tar -xf - -C "$source"
find "$source" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
(cd "$source" && dpkg-buildpackage -us -uc --build=full >../dpkg-buildpackage.log 2>&1) ||
  { tail -n 40 "$build/dpkg-buildpackage.log"; exit 1; }
deb="tiverlank_${version}_${arch}.deb"
dbgsym="tiverlank-dbgsym_${version}_${arch}.deb"
dsc="tiverlank_${version}.dsc"
tarball="tiverlank_${version}.tar.xz"
cp "$build/$deb" "$build/$dbgsym" "$build/$dsc" "$build/$tarball" "$dist/"
echo "lintian:"
lintian --pedantic --info --display-experimental --tag-display-limit 0 "$build/tiverlank_${version}_${arch}.changes" |
  tee "$build/lintian.txt"

# The build's own records (.buildinfo, .changes) name the time of the build, and stay in $build.
(cd "$dist" && sha256sum "$zip" "$deb" "$dbgsym" "$dsc" "$tarball" >SHA256SUMS)
echo "Packages in $dist/:"
(cd "$dist" && ls -l "$zip" "$deb" "$dbgsym" "$dsc" "$tarball" SHA256SUMS)
