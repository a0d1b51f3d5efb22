#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks that a desktop finds everything it
# needs there: program, desktop entry, metainfo, icons, man page and README.
#   bash tools/check_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
id=io.github.gathro.Gathro
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root=$dest/usr

files=(
  bin/gathro
  libexec/gathro/gathro-window
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/gathro.1
  share/doc/gathro/README.md
)
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do files+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
for f in "${files[@]}"; do
  [ -f "$root/$f" ] || fail "not installed: /usr/$f"
done
[ -x "$root/bin/gathro" ] || fail "/usr/bin/gathro is not executable"
[ -x "$root/libexec/gathro/gathro-window" ] || fail "/usr/libexec/gathro/gathro-window is not executable"
# gathro with no mode starts the window program from libexec (here for three seconds).
work=$(mktemp -d)
out=$(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 3 "$root/bin/gathro" 2>&1 || true)
rm -rf "$work"
[[ "$out" != *"not installed"* ]] || fail "gathro did not find its window program: $out"

# Each PNG is as large as the folder it lies in says (width and height from its header).
for s in "${sizes[@]}"; do
  png=$root/share/icons/hicolor/${s}x${s}/apps/$id.png
  read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
  w=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
  h=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "$png is ${w}x${h}, not ${s}x${s}"
done

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >/dev/null \
  || { appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >&2; fail "metainfo does not validate"; }

# One id for the desktop entry, its icon and the metainfo; the metainfo names this release.
grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || fail "the desktop entry's Icon is not $id"
grep -qx "Exec=gathro --default-folder" "$root/share/applications/$id.desktop" || fail "the desktop entry does not run gathro"
grep -q "<id>$id</id>" "$root/share/metainfo/$id.metainfo.xml" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/share/metainfo/$id.metainfo.xml" \
  || fail "metainfo does not launch $id.desktop"
grep -q "<release version=\"$version\"" "$root/share/metainfo/$id.metainfo.xml" \
  || fail "metainfo has no release $version"

# The installed program runs and knows its version.
[ "$("$root/bin/gathro" --version)" = "gathro $version" ] || fail "gathro --version does not say $version"

# The man page names every option that --help names.
man=$root/share/man/man1/gathro.1
options=$("$root/bin/gathro" --help | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u)
[ -n "$options" ] || fail "--help names no option"
for option in $options; do
  grep -qF -- "${option//-/\\-}" "$man" || fail "the man page does not name $option"
done
grep -q "^\.TH GATHRO 1 .*gathro $version" "$man" || fail "the man page is not for version $version"

# The README's pictures are installed beside it.
for picture in $(grep -o '(docs/[^)]*\.png)' "$root/share/doc/gathro/README.md" | tr -d '()'); do
  [ -f "$root/share/doc/gathro/$picture" ] || fail "README shows $picture, which is not installed"
done
echo "check_install: all files in place"
