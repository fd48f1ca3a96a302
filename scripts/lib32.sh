# Sourced by the scripts: whether this machine runs 32-bit programs. The 32-bit Wine loader is
# itself a tiny 32-bit Linux program, so running it asks the kernel and the i386 libraries both.
# The loader is the one the win32 build was configured with (cmake/Wine.cmake), once there is one.
wine_dir=$(sed -n 's/^ZT_WINE_DIR:PATH=//p' build/win32/CMakeCache.txt 2>/dev/null)
wine32_loader=${wine_dir:-/usr/lib/wine}/wine

can_run_32bit() {
  [ -x "$wine32_loader" ] && "$wine32_loader" --version >/dev/null 2>&1
}
