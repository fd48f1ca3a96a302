// The files that the programs bring along, found the way an installed copy finds them: from the
// program's own folder (`cmake --install` puts the programs in bin/, and the rest where
// cmake/Layout.cmake says), else where the build made them, for a program run from the build tree.
#pragma once

#include <filesystem>
#include <string>

namespace zelvo::host {

// `installed`: the file's path from the running program's folder; `built`: its path in the build.
inline std::string InstalledOrBuilt(const std::string& installed, const std::string& built) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return built;
  const std::filesystem::path candidate = (program.parent_path() / installed).lexically_normal();
  return std::filesystem::exists(candidate, error) ? candidate.string() : built;
}

inline std::string NativePluginFile() { return InstalledOrBuilt(ZT_INSTALLED_PLUGIN, ZT_BUILT_PLUGIN); }
inline std::string DllFile() { return InstalledOrBuilt(ZT_INSTALLED_DLL, ZT_BUILT_DLL); }
inline std::string DllHelperFile() { return InstalledOrBuilt(ZT_INSTALLED_HELPER, ZT_BUILT_HELPER); }
inline std::string ServicePagesFolder() { return InstalledOrBuilt(ZT_INSTALLED_PAGES, ZT_BUILT_PAGES); }

}  // namespace zelvo::host
