// Calling an export of the 32-bit product with its arguments on the stack, as a host does, and
// checking what stdcall promises: the callee removes exactly its argument bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace zelvo::test {

#if defined(_WIN32) && !defined(_WIN64)
#define ZT_TEST_STDCALL 1

extern "C" uint32_t zt_call_stdcall(const void* function, const uint32_t* arguments, uint32_t count,
                                    uint32_t stackOffset);

template <class Argument>
uint32_t StackWord(Argument argument) {
  static_assert(sizeof(Argument) == 4, "every argument of an export is 32 bits wide");
  if constexpr (std::is_pointer_v<Argument>)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
  else
    return static_cast<uint32_t>(argument);
}

// Pushes the arguments last to first with the stack pointer `stackOffset` bytes past a 16-byte
// boundary at the call, calls, and fails the test with the export's name when the stack pointer
// is not back where the arguments began.
template <class Function, class... Arguments>
void CallExport(const char* name, Function function, uint32_t stackOffset, Arguments... arguments) {
  const uint32_t words[] = {StackWord(arguments)..., 0};
  const uint32_t removed =
      zt_call_stdcall(reinterpret_cast<const void*>(function), words, sizeof...(Arguments), stackOffset);
  EXPECT_EQ(removed, 4 * sizeof...(Arguments)) << name << " removed " << removed << " argument bytes";
}
#else
template <class Function, class... Arguments>
void CallExport(const char*, Function function, uint32_t, Arguments... arguments) {
  function(arguments...);
}
#endif

}  // namespace zelvo::test
