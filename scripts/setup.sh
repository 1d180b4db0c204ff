#!/usr/bin/env bash
# Installs what the build and the tests need. Safe to run again: it installs only what is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

pkgs=(cmake ninja-build pkg-config g++ libsdl2-dev libfreetype-dev libfontconfig-dev libagg-dev
      libpng-dev libjpeg62-turbo-dev libgif-dev zlib1g-dev libminizip-dev libjsoncpp-dev
      libtinyxml2-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev libicu-dev googletest
      libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libwebkit2gtk-4.1-dev
      fonts-wqy-microhei fonts-arphic-uming fonts-dejavu-core fonts-font-awesome xvfb xauth x11-utils
      imagemagick zenity librsvg2-bin iso-codes iso-flags-png-320x240 fortunes-zh
      openbox xdotool xclip libx11-dev libxext-dev libxtst-dev libxi-dev libxdamage-dev dbus-daemon)

sudo_() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
updated=0
apt_update() { [ $updated -eq 1 ] || { sudo_ apt-get update -qq; updated=1; }; }
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update
  sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# V8 comes from Debian's libnode. Where the machine's own nodejs package keeps libnode-dev out,
# unpack Debian's libnode108 and libnode-dev into the build tree and build against that copy.
v8dir="$root/build/v8"
if dpkg-query -W -f='${Status}' libnode-dev 2>/dev/null | grep -q 'ok installed'; then
  :
elif [ ! -f "$v8dir/.done" ]; then
  if ! (apt_update; sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libnode-dev >/dev/null 2>&1); then
    echo "setup: unpacking Debian's libnode into $v8dir"
    apt_update
    rm -rf "$v8dir"; mkdir -p "$v8dir/deb"
    (cd "$v8dir/deb" && apt-get download -qq -o APT::Sandbox::User=root libnode108 libnode-dev >/dev/null)
    deps=$(dpkg-deb -f "$v8dir"/deb/libnode108_*.deb Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/ //g' | grep -v -E '^(nodejs|node-|$)' || true)
    need=()
    for d in $deps; do dpkg-query -W -f='${Status}' "$d" 2>/dev/null | grep -q 'ok installed' || need+=("$d"); done
    [ ${#need[@]} -eq 0 ] || sudo_ env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
    for f in "$v8dir"/deb/*.deb; do dpkg-deb -x "$f" "$v8dir/root"; done
    touch "$v8dir/.done"
  fi
fi
