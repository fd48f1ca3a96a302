/*
 * Keeps the plug-in's pixel blocks and serves its picture calls. ResizeBlock makes zero-filled
 * blocks and records each with its size in g_blocks. BlockSize, BlockHolds and ReleaseBlocks go by
 * that record, so DecodeInto and WriteBmp only touch a block whose recorded size covers width x 3
 * x height bytes. Pictures come through ReadRegularFile and DecodePicture; a refusal at any step
 * is said with Say and leaves the block as it was.
 */
#include "Pictures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Files.h"
#include "Messages.h"

namespace zelvo::host {
namespace {

// The pixel blocks handed out and their sizes; the plug-in sees only its slot.
std::map<void*, std::size_t> g_blocks;

// The pixels of the largest picture that decodes: a plug-in has no use for a larger block.
constexpr std::size_t kLargestBlock = std::size_t{kLargestPictureSide} * std::size_t{kLargestPictureSide} * 3;

// Lowest byte first: 54 with size 4 appends 36 00 00 00.
void PutLittle(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i, value >>= 8) out += static_cast<char>(value & 0xFF);
}

bool SidesInRange(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && width <= kLargestPictureSide && height <= kLargestPictureSide;
}

std::string Sides(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Whether the plug-in's block holds the pixels it names; when not, that is said here.
bool BlockHolds(const char* what, void* const* slot, std::int32_t width, std::int32_t height) {
  if (!SidesInRange(width, height)) {
    Say(std::string("refused to ") + what + " a picture of " + Sides(width, height) + " pixels: at most " +
        Sides(kLargestPictureSide, kLargestPictureSide));
    return false;
  }
  // Computed only after the range check, so it is at most 4096 x 3 x 4096.
  const std::size_t needed = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
  // A pointer that ResizeBlock did not make counts as size 0, so memory of the plug-in's own is
  // never written.
  const std::size_t has = slot && *slot ? BlockSize(*slot) : 0;
  if (has < needed) {
    Say(std::string("refused to ") + what + " a picture of " + Sides(width, height) + " pixels: they take " +
        std::to_string(needed) + " bytes, and the pixel array holds " + std::to_string(has));
    return false;
  }
  return true;
}

}  // namespace

DecodedPicture ReadPicture(const std::string& path) {
  const BoundedRead read = ReadRegularFile(path, kLargestPictureFile);
  if (read.outcome != BoundedRead::kRead) return {{}, WhyNotRead(read, kLargestPictureFile)};
  return DecodePicture(read.bytes);
}

// A 54-byte header, then the rows bottom-up, each padded with zeros to 4 bytes. A width of 5 gives
// 15 pixel bytes plus 1, and the file size field is 54 + 16 x height.
std::string BmpBytes(const Picture& picture) {
  const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) * 3 + 3) / 4 * 4;
  const std::size_t pixels = rowBytes * static_cast<std::size_t>(picture.height);
  std::string out;
  out.reserve(54 + pixels);
  out += "BM";
  PutLittle(out, static_cast<std::uint32_t>(54 + pixels), 4);
  PutLittle(out, 0, 4);
  PutLittle(out, 54, 4);  // where the pixels start
  PutLittle(out, 40, 4);  // BITMAPINFOHEADER
  PutLittle(out, static_cast<std::uint32_t>(picture.width), 4);
  PutLittle(out, static_cast<std::uint32_t>(picture.height), 4);  // positive: the bottom row first
  PutLittle(out, 1, 2);
  PutLittle(out, 24, 2);
  PutLittle(out, 0, 4);  // no compression
  PutLittle(out, static_cast<std::uint32_t>(pixels), 4);
  PutLittle(out, 2835, 4);  // 72 dots an inch, both ways
  PutLittle(out, 2835, 4);
  PutLittle(out, 0, 4);
  PutLittle(out, 0, 4);
  // The bottom row goes first, to match the positive height, and each pixel is written blue,
  // green, red.
  for (int y = picture.height - 1; y >= 0; --y) {
    const unsigned char* row =
        picture.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3;
    for (int x = 0; x < picture.width; ++x, row += 3) {
      out += static_cast<char>(row[2]);
      out += static_cast<char>(row[1]);
      out += static_cast<char>(row[0]);
    }
    out.append(rowBytes - static_cast<std::size_t>(picture.width) * 3, '\0');
  }
  return out;
}

std::size_t BlockSize(void* block) {
  const auto found = g_blocks.find(block);
  return found == g_blocks.end() ? 0 : found->second;
}

// Decodes the whole picture only to learn its sides.
std::string PictureSize(const std::string& path) {
  const DecodedPicture decoded = ReadPicture(path);
  if (!decoded.refusal.empty()) {
    Say("refused the picture " + path + ": " + decoded.refusal);
    return {};
  }
  return std::to_string(decoded.picture.width) + "|" + std::to_string(decoded.picture.height);
}

// Makes a block of rowBytes x rows bytes. rowBytes 12288 with 4096 rows is exactly kLargestBlock
// and is accepted; one more row is refused.
void ResizeBlock(void** slot, std::int32_t rowBytes, std::int32_t rows) {
  if (!slot) return;
  // The old block goes whatever the new size: a plug-in refused a new one finds none, not one of
  // the wrong size.
  if (*slot) {
    g_blocks.erase(*slot);
    std::free(*slot);
    *slot = nullptr;
  }
  // A zero size leaves the slot null without a message.
  if (rowBytes == 0 || rows == 0) return;
  if (rowBytes < 0 || rows < 0 ||
      static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows) > kLargestBlock) {
    Say("refused a pixel array of " + Sides(rowBytes, rows) + " bytes: at most " +
        std::to_string(kLargestBlock) + ", the largest picture's");
    return;
  }
  const std::size_t size = static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows);
  *slot = std::calloc(size, 1);
  if (!*slot) {
    Say("cannot make a pixel array of " + std::to_string(size) + " bytes: " + std::strerror(ENOMEM));
    return;
  }
  // Recorded so that BlockSize, and through it BlockHolds, accepts this block.
  g_blocks[*slot] = size;
}

// The plug-in's slots are not cleared, and still hold the freed pointers.
void ReleaseBlocks() {
  for (const auto& [block, size] : g_blocks) std::free(block);
  g_blocks.clear();
}

// Copies only where picture and block overlap. For a 100 x 50 block and an 80 x 60 picture, 50
// rows of 240 bytes are copied, and the last 60 bytes of each block row keep what they held.
void DecodeInto(const std::string& path, void** slot, std::int32_t width, std::int32_t height) {
  if (!BlockHolds("read", slot, width, height)) return;
  const DecodedPicture decoded = ReadPicture(path);
  if (!decoded.refusal.empty()) {
    Say("refused the picture " + path + ": " + decoded.refusal);
    return;
  }
  const Picture& picture = decoded.picture;
  auto* block = static_cast<unsigned char*>(*slot);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const std::size_t copy = std::min(rowBytes, static_cast<std::size_t>(picture.width) * 3);
  for (int y = 0; y < std::min(picture.height, height); ++y)
    std::memcpy(
        block + static_cast<std::size_t>(y) * rowBytes,
        picture.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3, copy);
}

// The block is copied into a Picture for BmpBytes. A failed write is reported with the errno that
// WriteWholeFile leaves.
void WriteBmp(const std::string& path, void* const* slot, std::int32_t width, std::int32_t height) {
  if (!BlockHolds("write", slot, width, height)) return;
  const std::size_t size = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
  const auto* pixels = static_cast<const unsigned char*>(*slot);
  const Picture picture{width, height, std::vector<unsigned char>(pixels, pixels + size)};
  if (!WriteWholeFile(path, BmpBytes(picture))) Say("cannot write " + path + ": " + std::strerror(errno));
}

std::string TerminalPicture(const Picture& picture, int maxColumns, int maxLines) {
  if (maxColumns < 1 || maxLines < 1 || picture.width < 1 || picture.height < 1) return {};
  // A cell is step pixels wide and half a line of step pixels high ("▀": the top half in the
  // foreground colour); the step is the smallest that fits both ways.
  const long long w = picture.width, h = picture.height;
  // The ceiling division picks the step. A 300 x 100 picture in 80 columns and 24 lines gives
  // max(1, 4, 3) = 4: 75 cells a line and 13 lines, each line covering 8 pixel rows.
  const long long step =
      std::max({1LL, (w + maxColumns - 1) / maxColumns, (h + 2LL * maxLines - 1) / (2LL * maxLines)});
  std::string out;
  char code[64];
  const auto pixel = [&](long long x, long long y) {
    return picture.rgb.data() + static_cast<std::size_t>(y * w + x) * 3;
  };
  for (long long y = 0; y < h; y += 2 * step) {
    for (long long x = 0; x < w; x += step) {
      const unsigned char* top = pixel(x, y);
      // One pixel is sampled for each half, with no averaging; the bottom sample is clamped to the
      // last row.
      const unsigned char* bottom = pixel(x, std::min(h - 1, y + step));
      std::snprintf(code, sizeof code, "\x1b[38;2;%d;%d;%dm\x1b[48;2;%d;%d;%dm\xE2\x96\x80", top[0], top[1],
                    top[2], bottom[0], bottom[1], bottom[2]);
      out += code;
    }
    // Colours are reset before the line ends, so the background does not run on past the picture.
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace zelvo::host
