#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes a signed release of Halvane:
#   HALVANE_SIGNING_KEY=key.pem scripts/release.sh   (or: make release)
# Environment:
#   HALVANE_SIGNING_KEY        PEM Ed25519 private key file (openssl genpkey -algorithm ed25519); required
#   VERSION                    X.Y.Z; default the project's version; also the built program's version
#   RELEASE_BASE_URL           where the image will be downloaded from (https; plain http only to
#                              a loopback address); default the GitHub release download address
#   HALVANE_EXTRA_TRUSTED_KEY  a PEM public key the built program trusts besides the project's
#   HALVANE_RELEASE_PROGRAM    an already built bin/halvane to pack instead of building one
#   DIST_DIR                   output folder, default dist
#   SOURCE_DATE_EPOCH          time stamp of every file in the image, default the last commit's
# Writes DIST_DIR/Halvane.app (self-contained: scripts/bundle.sh), DIST_DIR/halvane-linux-ARCH.squashfs,
# its .sha256, its launcher DIST_DIR/halvane-linux-ARCH.run and DIST_DIR/release.json (the release
# feed's JSON for this release).
# Options:
#   --force                    release even when no key built into the program matches the
#                              signing key (no installed copy would accept the update)
set -euo pipefail
force=0
for arg in "$@"; do
  case $arg in
    --force) force=1 ;;
    *) echo "release: unknown option '$arg' (only --force)" >&2; exit 2 ;;
  esac
done
cd "$(dirname "$0")/.."
root=$(pwd)

fail() { echo "release: $*" >&2; exit 1; }

key=${HALVANE_SIGNING_KEY:-}
[ -n "$key" ] || fail "HALVANE_SIGNING_KEY is not set: name the PEM Ed25519 private key file to sign with"
[ -r "$key" ] || fail "HALVANE_SIGNING_KEY: cannot read $key"
openssl pkey -in "$key" -noout -text 2>/dev/null | grep -q '^ED25519 Private-Key' \
  || fail "HALVANE_SIGNING_KEY: $key is not a PEM Ed25519 private key"

project_version=$(sed -n 's/^project(Halvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
version=${VERSION:-$project_version}
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must be X.Y.Z, not '$version'"

# The architecture as the program names it (Qt's QSysInfo::currentCpuArchitecture()).
case $(uname -m) in
  x86_64) arch=x86_64 ;;
  aarch64 | arm64) arch=arm64 ;;
  i?86) arch=i386 ;;
  arm*) arch=arm ;;
  *) arch=$(uname -m) ;;
esac
image_name=halvane-linux-$arch.squashfs

base_url=${RELEASE_BASE_URL:-https://github.com/tessmoor/halvane/releases/download/v$version}
base_url=${base_url%/}
plain_url='^https?://[][A-Za-z0-9.:_~%/-]+$'
[[ $base_url =~ $plain_url ]] || fail "RELEASE_BASE_URL: '$base_url' is not a plain web address"
if [[ $base_url =~ ^http://([^/:]+|\[[^]]+\])(:[0-9]+)?(/.*)?$ ]]; then
  host=${BASH_REMATCH[1]}
  [[ $host =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ || $host == localhost || $host == "[::1]" ]] \
    || fail "RELEASE_BASE_URL: plain http is allowed only to a loopback address, not $host"
elif [[ ! $base_url =~ ^https://[^/]+ ]]; then
  fail "RELEASE_BASE_URL must be an https:// address (or http:// to a loopback address)"
fi

dist=${DIST_DIR:-dist}
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}

for tool in mksquashfs openssl sha256sum patchelf strip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (make deps installs it)"
done

program=${HALVANE_RELEASE_PROGRAM:-}
if [ -z "$program" ]; then
  build=build-release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVANE_VERSION="$version" \
    -DHALVANE_EXTRA_TRUSTED_KEY="${HALVANE_EXTRA_TRUSTED_KEY:-}" >/dev/null
  # The same program from the same commit, as scripts/package.sh does it.
  norandom=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
  SOURCE_DATE_EPOCH=$epoch QT_HASH_SEED=0 "${norandom[@]}" cmake --build "$build" --target halvane -j "${RELEASE_JOBS:-3}"
  program=$build/HalvaneApp/halvane
fi
[ -x "$program" ] || fail "no program at $program"

# The program carries its trusted keys as PEM text: the signing key's public half must be one
# of them, or no copy of this release (nor any installed one built alike) accepts the update.
public_key=$(openssl pkey -in "$key" -pubout | grep -v '^-----')
if ! grep -qaF -- "$public_key" "$program"; then
  if [ "$force" = 1 ]; then
    echo "release: WARNING: $key is not a key trusted by $program; going on because of --force" >&2
  else
    {
      echo "release: REFUSED: the signing key $key matches no key built into $program."
      echo "release: Its copies would reject this release's signature. Sign with the project's key,"
      echo "release: build with HALVANE_EXTRA_TRUSTED_KEY set to its public half, or pass --force."
    } >&2
    exit 1
  fi
fi

# The app directory.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
app=$stage/Halvane.app
install -d "$app/bin" "$app/Contents/_CodeSignature"
install -m 0755 "$program" "$app/bin/halvane"
strip --strip-unneeded "$app/bin/halvane"
# Everything it loads that a base desktop lacks, so that it runs on any distribution.
bash "$root/scripts/bundle.sh" make "$app"
cat > "$app/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>CFBundleIdentifier</key>
    <string>io.github.tessmoor.Halvane</string>
    <key>CFBundleName</key>
    <string>Halvane</string>
    <key>CFBundleExecutable</key>
    <string>halvane</string>
    <key>CFBundleShortVersionString</key>
    <string>$version</string>
</dict>
</plist>
PLIST
if [ -f data/io.github.tessmoor.Halvane.desktop ]; then
  install -D -m 0644 data/io.github.tessmoor.Halvane.desktop "$app/share/applications/io.github.tessmoor.Halvane.desktop"
fi
if [ -d data/icons ]; then
  mkdir -p "$app/share/icons"
  cp -R data/icons/. "$app/share/icons/"
fi
find "$app" -type d -exec chmod 0755 {} +
find "$app" -type f ! -path "$app/bin/halvane" -exec chmod 0644 {} +

# The manifest: "version X.Y.Z", then "MODE SHA256 PATH" per file, sorted by bytes.
manifest=$app/Contents/_CodeSignature/manifest
{
  echo "version $version"
  (cd "$app" && find . -type f ! -path './Contents/_CodeSignature/*' -printf '%P\n' | LC_ALL=C sort) |
    while IFS= read -r file; do
      printf '%s %s %s\n' "$(stat -c %a "$app/$file")" "$(sha256sum < "$app/$file" | cut -d' ' -f1)" "$file"
    done
} > "$manifest.tmp"
mv "$manifest.tmp" "$manifest"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$manifest" -out "$app/Contents/_CodeSignature/manifest.sig"
openssl pkey -in "$key" -pubout -out "$stage/public.pem"
openssl pkeyutl -verify -rawin -pubin -inkey "$stage/public.pem" -in "$manifest" \
  -sigfile "$app/Contents/_CodeSignature/manifest.sig" >/dev/null || fail "the new signature does not verify"
rm "$stage/public.pem"
chmod 0644 "$manifest" "$app/Contents/_CodeSignature/manifest.sig"
find "$app" -exec touch -h -d "@$epoch" {} +

# The image: reproducible, root-owned, fixed times.
rm -f "$dist/$image_name"
mksquashfs "$stage" "$dist/$image_name" -noappend -all-root -no-xattrs -mkfs-time "$epoch" -all-time "$epoch" \
  -quiet -no-progress >/dev/null
digest=$(sha256sum "$dist/$image_name" | cut -d' ' -f1)
echo "$digest  $image_name" > "$dist/$image_name.sha256"
rm -rf "$dist/Halvane.app"
cp -R --preserve=mode,timestamps "$app" "$dist/Halvane.app"

# The launcher of the portable release, beside the image.
launcher=$dist/${image_name%.squashfs}.run
sed -e "s/@VERSION@/$version/" -e "s/@IMAGE@/$image_name/" scripts/portable-launcher.sh.in > "$launcher"
chmod 0755 "$launcher"
touch -d "@$epoch" "$launcher"

size=$(stat -c %s "$dist/$image_name")
cat > "$dist/release.json" <<JSON
{
  "tag_name": "v$version",
  "name": "Halvane $version",
  "html_url": "https://github.com/tessmoor/halvane/releases/tag/v$version",
  "draft": false,
  "prerelease": false,
  "body": "",
  "assets": [
    {
      "name": "$image_name",
      "size": $size,
      "browser_download_url": "$base_url/$image_name",
      "digest": "sha256:$digest"
    }
  ]
}
JSON
echo "release: $dist/$image_name ($version, sha256 $digest)"
