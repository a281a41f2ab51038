#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack and checks what it holds and what
# it depends on. Usage: package-test.sh BUILD_DIR. Exit 77 when dpkg-deb is missing.
set -euo pipefail
build_dir=$1
command -v dpkg-deb > /dev/null && command -v dpkg-shlibdeps > /dev/null || {
  echo "dpkg-dev is not installed (tools/install-deps.sh installs it): the package test is skipped"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$out" > "$out/cpack.log") || fail "cpack: $(cat "$out/cpack.log")"
deb=$(ls "$out"/tarvel_*_*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || fail "no tarvel_<version>_<arch>.deb in $(ls "$out")"
echo "== $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{print $6}' | tee "$out/contents.txt"
for path in ./usr/bin/tarvel ./usr/bin/tarvel-lookup ./usr/bin/tarvel-prefixes ./usr/share/tarvel/myid.mdb \
  ./usr/share/applications/example.tarvel.Tarvel.desktop ./usr/share/metainfo/example.tarvel.Tarvel.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/example.tarvel.Tarvel.svg ./usr/share/man/man1/tarvel-lookup.1; do
  grep -qxF "$path" "$out/contents.txt" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libsqlite3-0 libcurl4 libxlsxwriter \
  qt6-qpa-plugins fonts-wqy-microhei qt6-translations-l10n; do
  echo "$depends" | grep -q "$package" || fail "the package does not depend on $package"
done
echo "package test passed"
