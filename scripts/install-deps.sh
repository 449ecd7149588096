#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Corvel needs.
# Idempotent: does nothing when everything is already installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git ccache lld
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-httpserver-dev qt6-tools-dev-tools qt6-l10n-tools
  libqt6opengl6-dev libgl-dev libx11-dev libfontconfig-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  # QML modules the app and its tests import
  qml6-module-qtqml qml6-module-qtquick qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtquick-dialogs qml6-module-qtqml-workerscript qml6-module-qtqml-models
  qml6-module-qttest qml6-module-qtquick-shapes
  qt6-qpa-plugins qt6-wayland libgl1-mesa-dri libegl1 libxkbcommon-x11-0
  # the desktop portal's file dialogs (the devices tab's save and open panels)
  qt6-xdgdesktopportal-platformtheme
  # fonts bundled into the app
  fonts-manrope fonts-material-design-icons-iconfont
  # real peers and tools the tests use
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  avahi-daemon avahi-utils iproute2 util-linux procps
  openssh-client openssh-server sudo passwd
  shellcheck mtools dosfstools imagemagick
  at-spi2-core python3-pyatspi qt6-declarative-private-dev python3-dbus python3-gi
  curl openssl ca-certificates bubblewrap wpasupplicant python3-yaml nmap
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
