# Sourced by the scripts: whether this machine runs 32-bit programs. The 32-bit Wine loader is
# itself a tiny 32-bit Linux program, so running it asks the kernel and the i386 libraries both.
wine32_loader=/usr/lib/wine/wine

can_run_32bit() {
  [ -x "$wine32_loader" ] && "$wine32_loader" --version >/dev/null 2>&1
}
