// zelvo-dll-helper: a 32-bit Windows program that loads the plug-in DLL and carries every call
// between it and zelvo-host, which runs it under 32-bit Wine, over standard input and output
// (the frames of PipeFrames.h). Exports go one way; callbacks, services and replies the other.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ExportTable.h"
#include "PipeFrames.h"
#include "ServiceTable.h"
#include "ZelvoDiskTrumoAbi.h"

namespace {

using zelvo::hostkit::ExportTable;
using zelvo::hostkit::Field;
using zelvo::hostkit::FieldOf;
using zelvo::hostkit::Frame;
using zelvo::hostkit::TextOf;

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

std::string Number(long long value) { return std::to_string(value); }

// The pixel blocks behind the plug-in's array slots: the helper's own, sized by SetArrLen.
std::map<TDArray*, std::vector<char>> g_blocks;
std::string SlotName(TDArray* slot) {
  return Number(static_cast<long long>(reinterpret_cast<uintptr_t>(slot)));
}

// Sends a callback and serves the host's replies until it returns; the "ret" frame comes back.
Frame Call(Frame frame, TReplyCallback reply = nullptr) {
  frame.insert(frame.begin(), Field("cb"));
  Send(frame);
  for (;;) {
    Frame answer = Receive();
    if (*answer[0] == "ret") return answer;
    if (*answer[0] != "reply" || answer.size() != 2) Leave(3);
    if (reply) reply(TextOf(answer[1]));
  }
}

void ZT_CALL GetPage(const char* request, TReplyCallback reply) {
  Call({"HostGetPage", FieldOf(request)}, reply);
}
void ZT_CALL PostPage(const char* address, const char* body, TReplyCallback reply) {
  Call({"HostPostPage", FieldOf(address), FieldOf(body)}, reply);
}
void ZT_CALL Log(const char* line) { Call({"HostLog", FieldOf(line)}); }
void ZT_CALL SaveFile(const char* path, const char* content) {
  Call({"HostSaveFile", FieldOf(path), FieldOf(content)});
}
void ZT_CALL SetResult(const char* answer) { Call({"HostSetResult", FieldOf(answer)}); }

void ZT_CALL HTTPHead(const char* address, TReplyCallback reply) {
  Call({ZT_SERVICE_NAMES[ZT_HTTPHead], FieldOf(address)}, reply);
}
int32_t ZT_CALL ShowMsg(const char* message, uint32_t kind) {
  const Frame answer = Call({ZT_SERVICE_NAMES[ZT_ShowMsg], FieldOf(message), Number(kind)});
  return answer.size() > 1 && answer[1] ? std::atoi(answer[1]->c_str()) : 0;
}
void ZT_CALL SimpleOptions(const char* form, TReplyCallback reply) {
  Call({ZT_SERVICE_NAMES[ZT_SimpleOptions], FieldOf(form)}, reply);
}
void ZT_CALL GetOption(const char* section, const char* name, const char* defaultValue,
                       TReplyCallback reply) {
  Call({ZT_SERVICE_NAMES[ZT_GetOption], FieldOf(section), FieldOf(name), FieldOf(defaultValue)}, reply);
}
void ZT_CALL SetOption(const char* section, const char* name, const char* value) {
  Call({ZT_SERVICE_NAMES[ZT_SetOption], FieldOf(section), FieldOf(name), FieldOf(value)});
}
void ZT_CALL GetLocation(TReplyCallback reply) { Call({ZT_SERVICE_NAMES[ZT_GetLocation]}, reply); }
void ZT_CALL ModQuery(const char* link) { Call({ZT_SERVICE_NAMES[ZT_ModQuery], FieldOf(link)}); }
void ZT_CALL ShowHAWindow(const char* prompt, int32_t value, TReplyCallback reply) {
  Call({ZT_SERVICE_NAMES[ZT_ShowHAWindow], FieldOf(prompt), Number(value)}, reply);
}
void ZT_CALL GetPicSize(const char* path, TReplyCallback reply) {
  Call({ZT_SERVICE_NAMES[ZT_GetPicSize], FieldOf(path)}, reply);
}
void ZT_CALL SetArrLen(TDArray* array, int32_t first, int32_t second) {
  const Frame answer = Call({ZT_SERVICE_NAMES[ZT_SetArrLen], array ? Field(SlotName(array)) : Field(),
                             Number(first), Number(second)});
  if (!array) return;
  g_blocks.erase(array);
  *array = nullptr;
  // The host holds a block of its own of the same size; "1" says it has one.
  if (answer.size() > 1 && answer[1] == "1" && first > 0 && second > 0) {
    std::vector<char>& block = g_blocks[array];
    block.assign(static_cast<std::size_t>(first) * static_cast<std::size_t>(second), '\0');
    *array = block.data();
  }
}
// The pixels cross the pipe: into the helper's block after PicToArr, out of it for ArrToPic.
void ZT_CALL PicToArr(const char* path, TDArray* array, int32_t width, int32_t height) {
  const Frame answer = Call({ZT_SERVICE_NAMES[ZT_PicToArr], FieldOf(path),
                             array ? Field(SlotName(array)) : Field(), Number(width), Number(height)});
  const auto block = g_blocks.find(array);
  if (block == g_blocks.end() || answer.size() < 2 || !answer[1]) return;
  std::memcpy(block->second.data(), answer[1]->data(), std::min(block->second.size(), answer[1]->size()));
}
void ZT_CALL ArrToPic(const char* path, TDArray* array, int32_t width, int32_t height) {
  const auto block = g_blocks.find(array);
  const Field pixels =
      block == g_blocks.end() ? Field() : Field(std::string(block->second.begin(), block->second.end()));
  Call({ZT_SERVICE_NAMES[ZT_ArrToPic], FieldOf(path), array ? Field(SlotName(array)) : Field(), Number(width),
        Number(height), pixels});
}
void ZT_CALL ProgName(TReplyCallback reply) { Call({ZT_SERVICE_NAMES[ZT_ProgName]}, reply); }

// Only the services whose form the ABI header gives can be carried; the host says which it has.
THostProc ZT_CALL GetProc(const char* name) {
  static const zelvo::hostkit::ServiceTable kServices = {
      &HTTPHead,     &ShowMsg,    &SimpleOptions, &GetOption, &SetOption, &GetLocation, &ModQuery,
      &ShowHAWindow, &GetPicSize, &PicToArr,      &ArrToPic,  &SetArrLen, &ProgName};
  const Frame answer = Call({"HostGetProc", FieldOf(name)});
  return answer.size() > 1 && answer[1] == "1" ? zelvo::hostkit::LookupService(kServices, name ? name : "")
                                               : nullptr;
}

uint32_t Word(const Frame& frame, std::size_t at) {
  return at < frame.size() && frame[at] ? static_cast<uint32_t>(std::strtoul(frame[at]->c_str(), nullptr, 10))
                                        : 0;
}
const char* Text(const Frame& frame, std::size_t at) {
  return at < frame.size() ? TextOf(frame[at]) : nullptr;
}

// "call", export, arguments: for PlgInit, six flags ("1" when the host has that callback), the
// mode and the folder.
void Carry(const ExportTable& plugin, const Frame& call) {
  const std::string name = call.size() > 1 && call[1] ? *call[1] : "";
  const auto has = [&call](std::size_t at) { return at < call.size() && call[at] == "1"; };
  if (name == "PlgInit") {
    plugin.PlgInit(has(2) ? &GetPage : nullptr, has(3) ? &PostPage : nullptr, has(4) ? &Log : nullptr,
                   has(5) ? &GetProc : nullptr, has(6) ? &SaveFile : nullptr, has(7) ? &SetResult : nullptr,
                   Word(call, 8), Text(call, 9));
  } else if (name == "PlgDestroy") {
    plugin.PlgDestroy();
  } else if (name == "PlgInfo") {
    plugin.PlgInfo();
  } else if (name == "PlgGetAbout") {
    plugin.PlgGetAbout();
  } else if (name == "PlgGetOptions") {
    plugin.PlgGetOptions();
  } else if (name == "PlgGetDirectLink") {
    plugin.PlgGetDirectLink(Text(call, 2));
  } else if (name == "PlgOnError") {
    plugin.PlgOnError(Word(call, 2), Text(call, 3), Text(call, 4));
  } else if (name == "PlgOnSuccess") {
    plugin.PlgOnSuccess(Word(call, 2), Word(call, 3), Text(call, 4));
  }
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
  const HMODULE library = LoadLibraryA(argv[1]);
  if (!library) {
    Send({"refuse", std::string("cannot load ") + argv[1] + " (Windows error " +
                        std::to_string(GetLastError()) + "; a 32-bit DLL is needed)"});
    return 4;
  }
  ExportTable plugin;
  if (const char* missing = zelvo::hostkit::FindExports(
          [library](const char* name) { return GetProcAddress(library, name); }, plugin)) {
    Send({"refuse", std::string(argv[1]) + " has no export " + missing});
    return 4;
  }
  Send({"ready"});
  for (;;) {
    const Frame frame = Receive();
    if (*frame[0] == "quit") return 0;
    if (*frame[0] != "call") Leave(3);
    Carry(plugin, frame);
    Send({"done"});
  }
}
