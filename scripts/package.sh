#!/usr/bin/env bash
# Builds the release packages from this checkout into dist/:
#   Tiverlank-<version>-win32.zip       Tiverlank.exe, README.txt and LICENSE.txt
#   tiverlank_<version>_<arch>.deb      the native Linux program
#   SHA256SUMS
# Two builds of the same commit give the same bytes: times come from the commit
# (SOURCE_DATE_EPOCH), build paths are mapped away, archives are normalised.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh package

version=$(sed -n 's/^project(Tiverlank VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}
export TZ=UTC LC_ALL=C.UTF-8
build=build/package
dist=dist
flags="-ffile-prefix-map=$PWD=."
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

echo "== tiverlank for Debian"
# Debian's hardening flags, with immediate binding as well.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) $flags"
ldflags="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
cmake -S . -B "$build/native" -G Ninja -DTIVERLANK_TESTS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build/native" --target tiverlank
root="$build/debian/tiverlank"
install -D -m 0755 "$build/native/tiverlank" "$root/usr/bin/tiverlank"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/tiverlank"
install -D -m 0644 packaging/debian/org.tiverlank.Tiverlank.desktop "$root/usr/share/applications/org.tiverlank.Tiverlank.desktop"
install -D -m 0644 packaging/debian/org.tiverlank.Tiverlank.metainfo.xml "$root/usr/share/metainfo/org.tiverlank.Tiverlank.metainfo.xml"
for size in 16 64; do
  mkdir -p "$root/usr/share/icons/hicolor/${size}x${size}/apps"
  # The 16 x 16 icon as drawn, and scaled up by whole pixels; no time stamps in the files.
  convert "res/Tiverlank.ico" -filter point -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "$root/usr/share/icons/hicolor/${size}x${size}/apps/tiverlank.png"
done
mkdir -p "$root/usr/share/man/man1" "$root/usr/share/doc/tiverlank"
sed "s/@VERSION@/$version/" packaging/debian/tiverlank.1 | gzip -9 -n >"$root/usr/share/man/man1/tiverlank.1.gz"
gzip -9 -n <packaging/debian/changelog >"$root/usr/share/doc/tiverlank/changelog.gz"
install -m 0644 packaging/debian/copyright "$root/usr/share/doc/tiverlank/copyright"

# The shared libraries the program needs, with the versions their symbols ask for.
printf 'Source: tiverlank\n\nPackage: tiverlank\nArchitecture: any\n' >"$build/debian/control"
mkdir -p "$root/DEBIAN"
depends=$(cd "$build" && dpkg-shlibdeps -O -edebian/tiverlank/usr/bin/tiverlank | sed -n 's/^shlibs:Depends=//p')
size=$(du -k -s --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  packaging/debian/control >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum >DEBIAN/md5sums)
find "$root" -type d -exec chmod 0755 {} +
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
deb="tiverlank_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$dist/$deb" >/dev/null

(cd "$dist" && sha256sum "$zip" "$deb" >SHA256SUMS)
echo "Packages in $dist/:"
(cd "$dist" && ls -l "$zip" "$deb" SHA256SUMS)
