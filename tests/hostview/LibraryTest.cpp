// The built library, loaded the way a host loads it: the eight exports under their plain names.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "Site.h"
#include "ZelvoDiskTrumoAbi.h"

namespace {

std::string g_answer;
void ZT_CALL SetResultInto(const char* answer) { g_answer = answer ? answer : "<null>"; }

class Library : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(handle, nullptr) << dlerror(); }
  void TearDown() override {
    if (handle) dlclose(handle);
  }
  template <class F>
  F Export(const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle = dlopen(ZT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
};

// The names that the library file's dynamic symbol table defines for others to find.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    const char* strings = file.data() + sections[sections[i].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
    for (std::size_t s = 0; s < sections[i].sh_size / sizeof(Elf64_Sym); ++s) {
      const Elf64_Sym& symbol = symbols[s];
      const int binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      if (ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT) continue;
      names.insert(strings + symbol.st_name);
    }
  }
  return names;
}

TEST_F(Library, ExportsExactlyTheEightFunctionsByTheirPlainNames) {
  // The plug-in's own names: plain C names, and anything of its namespace. The compiler's (copies
  // of the standard library's templates, a sanitizer's type data, names reserved to the
  // implementation) may be exported beside them.
  std::set<std::string> ours;
  for (const std::string& name : DefinedDynamicSymbols(ZT_LIBRARY_PATH))
    if ((!name.starts_with("_Z") && !name.starts_with("__")) || name.find("5zelvo") != std::string::npos)
      ours.insert(name);
  std::set<std::string> expected;
#define ZT_EXPECTED_(name, bytes, parameters) expected.insert(#name);
  ZT_EXPORTS(ZT_EXPECTED_)
#undef ZT_EXPECTED_
  EXPECT_EQ(ours, expected);
  EXPECT_EQ(expected.size(), 8u);
  for (const std::string& name : expected) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
}

TEST_F(Library, AnswersThroughTheHostItWasGiven) {
  const auto init = Export<decltype(&PlgInit)>("PlgInit");
  const auto info = Export<decltype(&PlgInfo)>("PlgInfo");
  const auto destroy = Export<decltype(&PlgDestroy)>("PlgDestroy");
  init(nullptr, nullptr, nullptr, nullptr, nullptr, &SetResultInto, 0, nullptr);
  EXPECT_EQ(g_answer, zelvo::test::Site("{legacy}/disk/\n{site}/disk/|1359"));
  info();
  EXPECT_EQ(g_answer, "Trumo|1.0 QRT");
  destroy();
  g_answer.clear();
  info();
  EXPECT_EQ(g_answer, "");
}

}  // namespace
