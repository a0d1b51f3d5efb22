#!/usr/bin/env bash
# Builds the Debian package of a build folder and checks its files and dependencies.
#   bash tools/check_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
id=io.github.gathro.Gathro
fail() { echo "check_deb: $*" >&2; exit 1; }

rm -f "$build"/gathro_*.deb
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack -G DEB failed"
debs=("$build"/gathro_*.deb)
[ -f "${debs[0]}" ] || fail "no gathro_*.deb in $build"
deb=${debs[0]}
echo "check_deb: built $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/gathro ./usr/libexec/gathro/gathro-window ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/48x48/apps/$id.png \
         ./usr/share/man/man1/gathro.1 ./usr/share/doc/gathro/README.md; do
  grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"
done

[ "$(dpkg-deb -f "$deb" Package)" = gathro ] || fail "package name is not gathro"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture"
depends=$(dpkg-deb -f "$deb" Depends)
echo "check_deb: Depends: $depends"
# Read from the libraries the program links, so each of them must be there.
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libcurl4 libgumbo1 qt6-qpa-plugins; do
  grep -qxF "$lib" <<<"$names" || fail "Depends does not name $lib"
done

# apt resolves the package's dependencies (a dry run: nothing is installed).
if command -v apt-get >/dev/null && [[ "$(apt-cache policy libqt6widgets6 2>/dev/null)" == *"Candidate: "[0-9]* ]]; then
  apt-get install -s -qq "$deb" >/dev/null || fail "apt-get cannot resolve the dependencies of $deb"
  echo "check_deb: apt-get resolves every dependency"
else
  echo "check_deb: no package lists here; the dependencies were not resolved"
fi
