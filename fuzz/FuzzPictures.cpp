// zelvo-host's captcha picture path with the input as the downloaded picture: decoded, its size
// reply, its pixels in the plug-in's block, drawn for windows of several sizes, and written back
// as the BMP the plug-in gets, which decodes to the same pixels.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "Pictures.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// A folder of its own, gone at exit; in memory where there is a tmpfs, since the BMP is flushed to
// disk on every run.
char g_scratch[] = "/dev/shm/fuzz-pictures-XXXXXX";

void RemoveScratch() {
  for (const char* name : {"/ZelvoDisk.gif", "/ZelvoDisk.bmp"})
    ::unlink((std::string(g_scratch) + name).c_str());
  ::rmdir(g_scratch);
}

const std::string& Scratch() {
  static const std::string folder = [] {
    if (::access("/dev/shm", W_OK) != 0)
      std::snprintf(g_scratch, sizeof g_scratch, "/tmp/fuzz-pictures-XXXXXX");
    Require(::mkdtemp(g_scratch) != nullptr, "a scratch folder");
    std::atexit(&RemoveScratch);
    return std::string(g_scratch);
  }();
  return folder;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void RequireDrawnWithin(const zelvo::host::Picture& picture, int columns, int lines) {
  const std::string drawn = zelvo::host::TerminalPicture(picture, columns, lines);
  Require(drawn.empty() == (columns < 1 || lines < 1), "a picture is drawn exactly when a cell fits");
  std::istringstream rows(drawn);
  int count = 0;
  for (std::string row; std::getline(rows, row); ++count) {
    std::size_t cells = 0;
    for (std::size_t at = row.find("\xE2\x96\x80"); at != std::string::npos;
         at = row.find("\xE2\x96\x80", at + 1))
      ++cells;
    Require(cells >= 1 && cells <= static_cast<std::size_t>(columns), "a drawn line fits the columns");
  }
  Require(count <= lines, "the drawing fits the lines");
}

}  // namespace

// The host says one line for each refused picture; over millions of inputs that is noise. The
// sanitizers' reports write to the descriptor directly and still show.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cerr.setstate(std::ios::badbit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo::host;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string picturePath = Scratch() + "/ZelvoDisk.gif", bmpPath = Scratch() + "/ZelvoDisk.bmp";
  std::ofstream(picturePath, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(size));

  const DecodedPicture decoded = DecodePicture(bytes);
  const Picture& picture = decoded.picture;
  const std::string size_reply = PictureSize(picturePath);
  if (!decoded.refusal.empty()) {
    Require(picture.rgb.empty() && size_reply.empty(), "a refused picture has no pixels and no size");
    return 0;
  }
  Require(picture.width >= 1 && picture.height >= 1 && picture.width <= kLargestPictureSide &&
              picture.height <= kLargestPictureSide,
          "a decoded picture is within the caps");
  Require(picture.rgb.size() ==
              static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3,
          "three bytes a pixel");
  Require(size_reply == std::to_string(picture.width) + "|" + std::to_string(picture.height),
          "the size reply is the decoded size");

  for (const int columns : {0, 1, 2, 79, 120})
    for (const int lines : {0, 1, 22, 40}) RequireDrawnWithin(picture, columns, lines);

  // The plug-in's round: a block of the size, the pixels in it, the BMP written from it.
  void* block = nullptr;
  ResizeBlock(&block, picture.width * 3, picture.height);
  if (block) {
    DecodeInto(picturePath, &block, picture.width, picture.height);
    Require(std::string_view(static_cast<const char*>(block), picture.rgb.size()) ==
                std::string_view(reinterpret_cast<const char*>(picture.rgb.data()), picture.rgb.size()),
            "the block holds the decoded pixels");
    WriteBmp(bmpPath, &block, picture.width, picture.height);
    ResizeBlock(&block, 0, 0);
    const DecodedPicture back = DecodePicture(ReadAll(bmpPath));
    Require(back.refusal.empty() && back.picture.width == picture.width &&
                back.picture.height == picture.height && back.picture.rgb == picture.rgb,
            "the BMP decodes to the same pixels");
  }
  return 0;
}
