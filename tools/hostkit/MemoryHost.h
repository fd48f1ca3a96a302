// A host that answers every request of a job from memory and allocates nothing of its own, for
// whole jobs without I/O: the benchmark times them, and the allocation failure tests make each
// of the plug-in's allocations fail in turn.
#pragma once

#include <cstdint>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit::memory {

// The replies; the caller owns the texts, which must outlive the jobs.
struct Script {
  const char* page = "";         // the file page, whatever it is asked for
  const char* postReply = "";    // the reply to either post
  const char* description = "";  // the captcha description
  const char* location = "";     // the direct link that GetLocation reports
  const char* formAnswer = "";   // the options form's answer
};

void Play(const Script* script);

// PlgInit of a plug-in, handed this host's callbacks.
void Init(decltype(&::PlgInit) init, uint32_t mode, const char* folder);

// What the plug-in did since the last Forget: its answers (the last one cut to 511 bytes) and
// its SetOption calls. Every option reads "1", every captcha answer is "4711".
int Answers();
// Also hands every answer whole to the function (null for none); it may allocate.
void AlsoGiveAnswersTo(void (*take)(const char* answer));
const char* LastAnswer();
int StoredOptions();
void Forget();

}  // namespace zelvo::hostkit::memory
