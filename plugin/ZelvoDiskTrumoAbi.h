/*
 * The boundary between the download manager (the host) and the ZelvoDiskTrumo plug-in.
 * The plug-in, the test host and every other host include this one header.
 *
 * Contracts that hold for every entry below:
 * - All entries use ZT_CALL: stdcall on 32-bit Windows (arguments pushed last to first, removed
 *   by the callee), the platform's only convention elsewhere. Every argument is 32 bits wide on
 *   the 32-bit product.
 * - A text is a zero-terminated 8-bit string in the ANSI code page (Windows-1251). The plug-in
 *   never passes a null text; it reads a null text from the host as the empty text. A text
 *   handed over is valid only until the call returns: whoever keeps it copies it.
 * - A host service that returns a text does so by calling the TReplyCallback it was given,
 *   zero or more times, on the calling thread, before it returns. The last text delivered wins.
 * - Any callback or service may be missing (null): the plug-in then does nothing, or takes the
 *   empty text or 0, and never reports it.
 * - The host calls the exports one at a time; the plug-in starts no threads and takes no locks.
 * - No C++ exception ever leaves an export or the reply callback.
 */
#ifndef ZELVODISKTRUMO_ABI_H
#define ZELVODISKTRUMO_ABI_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ZT_CALL __stdcall
#else
#define ZT_CALL
#endif

#if defined(_WIN32)
/* The product's export table comes from its module-definition file. */
#define ZT_EXPORT
#else
#define ZT_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The reply callback that the plug-in hands to every text-returning service. */
typedef void(ZT_CALL* TReplyCallback)(const char* text);

/* The generic entry type that HostGetProc answers with; cast to the service's own type. */
typedef void(ZT_CALL* THostProc)(void);

/*
 * The pixel array of the captcha picture: one pointer-sized slot of the plug-in's, empty when
 * the plug-in hands its address over. What the slot points to belongs to the host, whose
 * picture services size, fill, read and release it.
 */
typedef void* TDArray;

/*
 * The six callbacks, in the order of PlgInit's arguments, as one list: X(name, return type,
 * parameters), each of type T<name>.
 * - HostGetPage with a request of the form "address|path" fetches the address and stores the
 *   response in the file at path before it returns (the captcha picture); its reply is not used.
 * - HostPostPage receives a body of name=value lines joined by a line feed, exactly as the plug-in
 *   built it; a leading "%simple%" on the first line is the host's to interpret.
 */
#define ZT_CALLBACKS(X)                                                                \
  X(HostGetPage, void, (const char* request, TReplyCallback reply))                    \
  X(HostPostPage, void, (const char* address, const char* body, TReplyCallback reply)) \
  X(HostLog, void, (const char* line))                                                 \
  X(HostGetProc, THostProc, (const char* serviceName))                                 \
  X(HostSaveFile, void, (const char* path, const char* content))                       \
  X(HostSetResult, void, (const char* answer))

#define ZT_CALLBACK_TYPE_(name, result, parameters) typedef result(ZT_CALL* T##name) parameters;
ZT_CALLBACKS(ZT_CALLBACK_TYPE_)
#undef ZT_CALLBACK_TYPE_

/*
 * The 24 named services, in the order in which PlgInit looks them up through HostGetProc, as one
 * list. ZT_SERVICES(TYPED, UNTYPED) expands TYPED(name, return type, parameters) for each of the
 * thirteen services that the plug-in calls, and UNTYPED(name) for the eleven that it looks up and
 * never calls. Everything that names a service is made from this list: the index enum, the name
 * table and the service types below, the hosts' service tables (ServiceTable.h), the DLL
 * helper's stubs and zelvo-host's side of the pipe. Adding a service is one line here.
 * - SimpleOptions delivers the form answer, lines of name=value, or the empty text when nothing
 *   is to be saved; a host that delivers nothing counts as nothing to save.
 * - ShowMsg's kind is 8 bits, zero-widened.
 * - ShowHAWindow's prompt is "picture path|question"; it delivers the user's answer, optionally
 *   followed by "|" and text not used.
 * - GetPicSize delivers "width|height" in decimal.
 * - SetArrLen sizes the host's block behind the array slot (first * second bytes; 0 releases it);
 *   PicToArr fills it with the picture's rows of RGB triples; ArrToPic writes it as a picture.
 * - ProgName delivers a program name, or the empty text. The plug-in only asks whether it is
 *   empty: a non-empty name says that the host is another program than the download manager
 *   itself, and then the plug-in proposes no file name in PlgOnSuccess and logs no debug line
 *   for an https request.
 */
#define ZT_SERVICES(TYPED, UNTYPED)                                                              \
  TYPED(HTTPHead, void, (const char* address, TReplyCallback reply))                             \
  TYPED(ShowMsg, int32_t, (const char* message, uint32_t kind))                                  \
  TYPED(SimpleOptions, void, (const char* form, TReplyCallback reply))                           \
  TYPED(GetOption, void,                                                                         \
        (const char* section, const char* name, const char* defaultValue, TReplyCallback reply)) \
  TYPED(SetOption, void, (const char* section, const char* name, const char* value))             \
  UNTYPED(WaitTime)                                                                              \
  UNTYPED(RelocationMode)                                                                        \
  UNTYPED(SetReferer)                                                                            \
  UNTYPED(GetHeaders)                                                                            \
  TYPED(GetLocation, void, (TReplyCallback reply))                                               \
  UNTYPED(GetClipboard)                                                                          \
  UNTYPED(AddQuery)                                                                              \
  TYPED(ModQuery, void, (const char* link))                                                      \
  UNTYPED(SetCookie)                                                                             \
  UNTYPED(GetCookie)                                                                             \
  UNTYPED(SetStatus)                                                                             \
  TYPED(ShowHAWindow, void, (const char* prompt, int32_t value, TReplyCallback reply))           \
  TYPED(GetPicSize, void, (const char* path, TReplyCallback reply))                              \
  TYPED(PicToArr, void, (const char* path, TDArray* array, int32_t width, int32_t height))       \
  UNTYPED(GifToArr)                                                                              \
  TYPED(ArrToPic, void, (const char* path, TDArray* array, int32_t width, int32_t height))       \
  TYPED(SetArrLen, void, (TDArray * array, int32_t first, int32_t second))                       \
  UNTYPED(GetVersion)                                                                            \
  TYPED(ProgName, void, (TReplyCallback reply))

#define ZT_SERVICE_INDEX_(name, ...) ZT_##name,
enum TServiceIndex { ZT_SERVICES(ZT_SERVICE_INDEX_, ZT_SERVICE_INDEX_) ZT_SERVICE_COUNT };
#undef ZT_SERVICE_INDEX_

#define ZT_SERVICE_NAME_(name, ...) #name,
static const char* const ZT_SERVICE_NAMES[ZT_SERVICE_COUNT] = {
    ZT_SERVICES(ZT_SERVICE_NAME_, ZT_SERVICE_NAME_)};
#undef ZT_SERVICE_NAME_

/* THTTPHead, TShowMsg, ...: the types of the services that the plug-in calls. */
#define ZT_SERVICE_TYPE_(name, result, parameters) typedef result(ZT_CALL* T##name) parameters;
#define ZT_NO_TYPE_(name)
ZT_SERVICES(ZT_SERVICE_TYPE_, ZT_NO_TYPE_)
#undef ZT_SERVICE_TYPE_
#undef ZT_NO_TYPE_

/*
 * The eight exports, as one list: X(name, argument bytes on the 32-bit product, parameters). None
 * returns a value: answers go to the host through HostSetResult, each a zero-terminated text:
 * - PlgInit answers the link masks it resolves, "|"-separated, followed by the fixed field
 *   "|1359".
 * - PlgInfo answers "AUTHOR|VERSION".
 * - PlgGetDirectLink answers either a direct link, "ADDRESS#/NAME|0|1" (the file's address, then
 *   the name the page gives the file, then two fields the host reads as 0 and 1), or a failure
 *   that starts with "%": "%deleted%" and "%notfound%" by those words, any other "%TEXT" with
 *   the reason for the user. A job that ends without an answer gave neither.
 * - PlgOnSuccess answers the path that the finished download should take, when the plug-in
 *   proposes one: the page's file name in the download's folder, made free. It proposes nothing
 *   when ProgName delivered a non-empty name.
 * - PlgGetAbout, PlgGetOptions and PlgOnError answer nothing; they speak through the services and
 *   the job log.
 */
#define ZT_EXPORTS(X)                                                                      \
  X(PlgInit, 32,                                                                           \
    (THostGetPage getPage, THostPostPage postPage, THostLog log, THostGetProc getProc,     \
     THostSaveFile saveFile, THostSetResult setResult, uint32_t mode, const char* folder)) \
  X(PlgDestroy, 0, (void))                                                                 \
  X(PlgInfo, 0, (void))                                                                    \
  X(PlgGetAbout, 0, (void))                                                                \
  X(PlgGetOptions, 0, (void))                                                              \
  X(PlgGetDirectLink, 4, (const char* link))                                               \
  X(PlgOnError, 12, (uint32_t unused, const char* errorText, const char* content))         \
  X(PlgOnSuccess, 12, (uint32_t unused1, uint32_t unused2, const char* path))

#define ZT_DECLARE_EXPORT_(name, bytes, parameters) ZT_EXPORT void ZT_CALL name parameters;
ZT_EXPORTS(ZT_DECLARE_EXPORT_)
#undef ZT_DECLARE_EXPORT_

#ifdef __cplusplus
}
#endif

#endif
