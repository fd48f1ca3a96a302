// zelvo-dll-helper: a 32-bit Windows program that loads the plug-in DLL and carries every call
// between it and zelvo-host, which runs it under 32-bit Wine, over standard input and output
// (the frames of PipeFrames.h). Exports go one way; callbacks, services and replies the other.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ExportTable.h"
#include "PipeCalls.h"
#include "PipeFrames.h"
#include "PluginFile.h"
#include "ServiceTable.h"
#include "ZelvoDiskTrumoAbi.h"

namespace {

using zelvo::hostkit::ExportTable;
using zelvo::hostkit::Field;
using zelvo::hostkit::FieldOf;
using zelvo::hostkit::Frame;
using zelvo::hostkit::TextOf;
using namespace zelvo::hostkit;

HANDLE g_in = nullptr;
HANDLE g_out = nullptr;

// The host is gone or speaks nonsense: nothing useful can follow.
[[noreturn]] void Leave(UINT code) { ExitProcess(code); }

bool ReadExactly(void* buffer, std::size_t bytes) {
  auto* at = static_cast<char*>(buffer);
  while (bytes > 0) {
    DWORD got = 0;
    if (!ReadFile(g_in, at, static_cast<DWORD>(bytes), &got, nullptr) || got == 0) return false;
    at += got;
    bytes -= got;
  }
  return true;
}

void Send(const Frame& frame) {
  const std::string bytes = zelvo::hostkit::Encode(frame);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(g_out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
        wrote == 0)
      Leave(3);
    done += wrote;
  }
}

Frame Receive() {
  auto frame = zelvo::hostkit::Decode(ReadExactly);
  if (!frame || frame->empty() || !frame->front()) Leave(3);
  return *frame;
}

// The pixel blocks behind the plug-in's array slots: the helper's own, kept equal to the host's.
std::map<TDArray*, std::vector<char>> g_blocks;

// Sends a callback and serves the host's replies until it returns; the "ret" frame comes back.
Frame CallHost(const Frame& frame, TReplyCallback reply) {
  Send(frame);
  for (;;) {
    Frame answer = Receive();
    if (*answer[0] == "ret") return answer;
    if (*answer[0] != "reply" || answer.size() != 2) Leave(3);
    if (reply) reply(TextOf(answer[1]));
  }
}

// Each parameter type of the lists, out into the call's frame (PipeCalls.h): the reply callback
// and the pixel slot are this end's; the others cross as their fields.
template <class Parameter>
void Out(Frame& frame, TReplyCallback&, Parameter value) {
  frame.push_back(FieldFor(value));
}
void Out(Frame&, TReplyCallback& reply, TReplyCallback callback) { reply = callback; }
void Out(Frame& frame, TReplyCallback&, TDArray* slot) {
  if (!slot) {
    frame.insert(frame.end(), {Field(), Field()});
    return;
  }
  frame.push_back(Number(static_cast<long long>(reinterpret_cast<uintptr_t>(slot))));
  const auto block = g_blocks.find(slot);
  frame.push_back(block == g_blocks.end() ? Field()
                                          : Field(std::string(block->second.begin(), block->second.end())));
}

// ... and back from the "ret" frame: a slot takes the host's block; nothing else comes back.
template <class Parameter>
void In(const Frame&, std::size_t&, Parameter) {}
void In(const Frame& answer, std::size_t& at, TDArray* slot) {
  const Field& bytes = Next(answer, at);
  if (!slot) return;
  if (!bytes) {
    g_blocks.erase(slot);
    *slot = nullptr;
    return;
  }
  std::vector<char>& block = g_blocks[slot];
  if (block.size() != bytes->size()) block.assign(bytes->size(), '\0');  // same size, same place
  std::copy(bytes->begin(), bytes->end(), block.begin());
  *slot = block.data();
}

// The stub that the plug-in calls for an entry of the host: the call crosses the pipe.
template <Entry kWhich, class Function>
struct Stub;
template <Entry kWhich, class Result, class... Parameters>
struct Stub<kWhich, Result(ZT_CALL*)(Parameters...)> {
  static Result ZT_CALL Call(Parameters... arguments) {
    Frame frame = {"cb", kEntryNames[kWhich]};
    TReplyCallback reply = nullptr;
    (Out(frame, reply, arguments), ...);
    const Frame answer = CallHost(frame, reply);
    std::size_t at = 1;
    if constexpr (std::is_void_v<Result>) {
      (In(answer, at, arguments), ...);
    } else {
      const Result result = ValueOf<Result>(Next(answer, at));
      (In(answer, at, arguments), ...);
      return result;
    }
  }
};

// Only the services whose form the ABI header gives can be carried; the host says which it has.
template <>
struct Stub<kEntryHostGetProc, THostGetProc> {
  static THostProc ZT_CALL Call(const char* name) {
#define ZT_STUB_(name, result, parameters) &Stub<kEntry##name, T##name>::Call,
#define ZT_NO_STUB_(name)
    static const ServiceTable kServices = {ZT_SERVICES(ZT_STUB_, ZT_NO_STUB_)};
#undef ZT_STUB_
#undef ZT_NO_STUB_
    const Frame answer = CallHost({"cb", kEntryNames[kEntryHostGetProc], FieldOf(name)}, nullptr);
    return answer.size() > 1 && HasEntry(answer[1]) ? LookupService(kServices, name ? name : "") : nullptr;
  }
};

// An export the host called, with its arguments from the frame: "call", export, arguments.
template <class... Parameters>
void Carry(void(ZT_CALL* function)(Parameters...), const Frame& call) {
  [[maybe_unused]] std::size_t at = 2;
  // A braced list is evaluated from left to right, as the fields come.
  const std::tuple<Parameters...> arguments{ValueOf<Parameters>(Next(call, at))...};
  std::apply(function, arguments);
}

// PlgInit's callbacks cross as flags: "1" when the host has that callback.
void Carry(decltype(&::PlgInit) init, const Frame& call) {
  using namespace zelvo::hostkit;
  std::size_t at = 2;
  bool has[kEntryHostSetResult + 1] = {};
  for (bool& flag : has) flag = HasEntry(Next(call, at));
  const auto mode = ValueOf<uint32_t>(Next(call, at));
  const auto folder = ValueOf<const char*>(Next(call, at));
#define ZT_CALLBACK_STUB_(name, result, parameters) \
  has[kEntry##name] ? &Stub<kEntry##name, T##name>::Call : nullptr,
  init(ZT_CALLBACKS(ZT_CALLBACK_STUB_) mode, folder);
#undef ZT_CALLBACK_STUB_
}

void CarryExport(const ExportTable& plugin, const Frame& call) {
  const std::string name = call.size() > 1 && call[1] ? *call[1] : "";
#define ZT_CARRY_(name_, bytes, parameters) \
  if (name == #name_) return Carry(plugin.name_, call);
  ZT_EXPORTS(ZT_CARRY_)
#undef ZT_CARRY_
}

// A crash of the plug-in ends this process at once: no dialog, no debugger, nothing to wait for.
LONG WINAPI LeaveOnCrash(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), 70);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(&LeaveOnCrash);
  g_in = GetStdHandle(STD_INPUT_HANDLE);
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);

  if (GetACP() != 1251) {
    Send({"refuse", "the Windows ANSI code page is " + std::to_string(GetACP()) +
                        ", not 1251 (is a Russian locale installed?)"});
    return 4;
  }
  if (argc != 2) {
    Send({"refuse", "usage: zelvo-dll-helper PLUGIN.dll"});
    return 64;
  }
  const PluginFile loaded = LoadPluginFile(argv[1]);
  if (!loaded.library) {
    const bool notLoaded = loaded.error.starts_with("Windows error");
    Send({"refuse", std::string("cannot load ") + argv[1] + ": " + loaded.error +
                        (notLoaded ? " (a 32-bit DLL is needed)" : "")});
    return 4;
  }
  const ExportTable& plugin = loaded.exports;
  Send({"ready"});
  for (;;) {
    const Frame frame = Receive();
    if (*frame[0] == "quit") return 0;
    if (*frame[0] != "call") Leave(3);
    CarryExport(plugin, frame);
    Send({"done"});
  }
}
