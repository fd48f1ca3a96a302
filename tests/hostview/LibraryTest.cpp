// The built library, loaded the way a host loads it: the eight exports under their plain names.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Site.h"
#include "ZelvoDiskTrumoAbi.h"

namespace {

// The names that the library's dynamic symbol table defines for others to bind to.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
  // Reads the whole file into memory so the header, the section table and each symbol can be
  // copied out at their offsets; an unreadable path gives an empty vector, and the size check
  // below then returns an empty set.
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Elf64_Ehdr header;
  if (file.size() < sizeof header) return {};
  // Copying into a local Elf64_Ehdr avoids reading through a possibly misaligned pointer into the
  // vector's bytes; the file is read as 64-bit ELF only.
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  // The whole section table must lie inside the file or the set is empty; with e_shnum zero the
  // table is empty and the loop finds nothing.
  if (header.e_shoff + sections.size() * sizeof(Elf64_Shdr) > file.size()) return {};
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  std::set<std::string> names;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    // A dynamic symbol section's sh_link gives the index of its string table; sections.at throws
    // on an index past the table instead of reading beyond it.
    const char* strings = file.data() + sections.at(section.sh_link).sh_offset;
    // Steps one whole Elf64_Sym at a time and stops before any trailing partial entry.
    for (std::size_t at = section.sh_offset; at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file.data() + at, sizeof symbol);
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      // Only symbols defined in some section and bound globally or weakly count, so imported
      // functions (SHN_UNDEF) and local symbols are left out; the null symbol at index 0 is
      // SHN_UNDEF too.
      if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
        names.insert(strings + symbol.st_name);
    }
  }
  return names;
}

std::string g_answer;
// Keeps the last text handed to the loaded library's SetResult callback; a null pointer is stored
// as the visible "<null>".
void ZT_CALL SetResultInto(const char* answer) { g_answer = answer ? answer : "<null>"; }

class Library : public testing::Test {
 protected:
  // handle is set by its member initializer before SetUp runs, so a failed dlopen stops each test
  // here with dlerror's text.
  void SetUp() override { ASSERT_NE(handle, nullptr) << dlerror(); }
  void TearDown() override {
    // Each test opens and closes the library itself, so the next one starts from a fresh load if
    // nothing else holds it.
    if (handle) dlclose(handle);
  }
  template <class F>
  F Export(const char* name) {
    // The caller names the function pointer type; a missing export gives a null pointer.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle = dlopen(ZT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
};

TEST_F(Library, ExportsTheEightFunctionsByTheirPlainNamesAndNothingElse) {
  std::set<std::string> eight;
// ZT_EXPORTS calls the given macro once per export with its name, byte count and parameters; only
// the name is used here.
#define ZT_EXPECTED_(name, bytes, parameters) eight.insert(#name);
  ZT_EXPORTS(ZT_EXPECTED_)
#undef ZT_EXPECTED_
  EXPECT_EQ(eight.size(), 8u);
  // Each expected export must resolve under its plain, undecorated name.
  for (const std::string& name : eight) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
  // Nothing of the plug-in's own code or of the standard library's templates gets out.
  EXPECT_EQ(DefinedDynamicSymbols(ZT_LIBRARY_PATH), eight);
}

TEST_F(Library, AnswersThroughTheHostItWasGiven) {
  const auto init = Export<decltype(&PlgInit)>("PlgInit");
  const auto info = Export<decltype(&PlgInfo)>("PlgInfo");
  const auto destroy = Export<decltype(&PlgDestroy)>("PlgDestroy");
  // Only the SetResult slot is filled: every other service is null, the mode zero and the folder
  // null, and Init still answers.
  init(nullptr, nullptr, nullptr, nullptr, nullptr, &SetResultInto, 0, nullptr);
  EXPECT_EQ(g_answer, zelvo::test::Site("{legacy}/disk/\n{site}/disk/|1359"));
  info();
  EXPECT_EQ(g_answer, "Trumo|1.0 QRT");
  // After PlgDestroy the plug-in no longer reaches the host, so the cleared g_answer stays empty.
  destroy();
  g_answer.clear();
  info();
  EXPECT_EQ(g_answer, "");
}

}  // namespace
