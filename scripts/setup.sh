#!/usr/bin/env bash
# Installs what the build needs (where it is missing), 32-bit Wine included, builds the presets,
# says where the 32-bit product DLL is, and ends with a short demonstration against the service
# emulator.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ python3 googletest clang-format locales pkg-config
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64
          libcurl4-openssl-dev libmicrohttpd-dev libstb-dev libbenchmark-dev libcli11-dev
          libpng-dev libjpeg62-turbo-dev libgif-dev nlohmann-json3-dev libssl-dev
          clang-14 libclang-rt-14-dev llvm-14 valgrind osslsigncode openssl
          strace iproute2   # the tests that see every connection, in a network of their own
          help2man man-db bash-completion  # the manual pages made from --help, and the completion
          fuse python3-fusepy)  # the test folder with a memory card's naming rules (FUSE)
# The shipped DLL runs under Debian's 32-bit Wine, which needs the i386 architecture.
packages+=(wine32:i386)
sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || sudo_if_needed dpkg --add-architecture i386
  sudo_if_needed apt-get update -qq
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the locale: ru_RU.CP1251 gives the tests 1251. zelvo-host
# runs the DLL with ru_RU.UTF-8, which gives 1251 too and keeps file names in UTF-8.
for charset in CP1251 UTF-8; do
  if ! locale -a 2>/dev/null | grep -qix "ru_RU\.$(echo "$charset" | tr -d -)"; then
    sudo_if_needed localedef -i ru_RU -f "$charset" "ru_RU.$charset"
  fi
done

for preset in native sanitize win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

dll=build/win32/plugin/ZelvoDiskTrumo.dll
echo
echo "32-bit plug-in: $(pwd)/$dll ($(stat -c %s $dll) bytes, SHA-256 $(sha256sum $dll | cut -d' ' -f1))"
. scripts/lib32.sh
if can_run_32bit; then
  echo "this machine runs 32-bit programs: the tests and the demonstration run the DLL under 32-bit Wine"
else
  echo "this machine cannot run 32-bit programs: the DLL is checked from its file only"
fi

echo
scripts/demo.sh
