// DecodePicture: the four kinds of picture a captcha may come in, told apart by their first bytes.
// PNG, JPEG and GIF go to the libraries that are fuzzed for hostile files; BMP, a header and raw
// rows, is read here. Every decoder checks the sides before it makes room for a pixel.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Pictures.h"
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

namespace zelvo::host {
namespace {

// A libjpeg-turbo progressive picture may have a scan per coefficient bit; more scans than any
// encoder writes only cost time.
constexpr int kMostJpegScans = 500;
// 256 MiB, set as max_memory_to_use for each JPEG that RunJpeg decompresses.
constexpr long kJpegMemory = 256L << 20;

// The picture stays empty, sides 0 and no pixels; callers tell a refusal from a picture by refusal
// being non-empty.
DecodedPicture Refused(std::string why) { return {{}, std::move(why)}; }

// Takes long long so that libpng's and libjpeg's unsigned sides and GIF's and BMP's signed ones
// all compare without wrapping: a BMP width of -5 fails at width > 0 and is never turned into a
// huge unsigned side.
bool SidesFit(long long width, long long height) {
  return width > 0 && height > 0 && width <= kLargestPictureSide && height <= kLargestPictureSide;
}

std::string TooLarge(const char* kind, long long width, long long height) {
  return std::string("the ") + kind + " is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels; at most " + std::to_string(kLargestPictureSide) + " x " +
         std::to_string(kLargestPictureSide) + " are read";
}

// The size is multiplied in size_t, so 4096 x 4096 gives 50331648 bytes with no int overflow.
// Pixels that a decoder leaves unwritten, such as a transparent GIF index or a PNG alpha pixel,
// stay white.
Picture Blank(int width, int height) {
  // White: what a transparent pixel shows.
  return {width, height,
          std::vector<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3,
                                     255)};
}

// Reads size bytes from at, lowest byte first, by shifting in from the highest: bytes 36 00 00 00
// at offset 10 give 54. The caller keeps at + size inside bytes; DecodeBmp checks for 54 bytes
// before its reads, the last of which ends at byte 34.
std::uint32_t Little(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// libpng's simplified API. begin_read parses the header, the sides are checked before Blank makes
// room, and finish_read writes 8-bit pixels into that buffer; a row stride of 0 lets libpng work
// the stride out from the width and format. The unique_ptr frees the image on every return.
DecodedPicture DecodePng(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::unique_ptr<png_image, decltype(&png_image_free)> release(&image, &png_image_free);
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return Refused(std::string("a broken PNG: ") + image.message);
  if (!SidesFit(image.width, image.height)) return Refused(TooLarge("PNG", image.width, image.height));
  // Set between begin_read and finish_read: RGB without alpha, three bytes a pixel, as Blank laid
  // out.
  image.format = PNG_FORMAT_RGB;
  Picture picture = Blank(static_cast<int>(image.width), static_cast<int>(image.height));
  // Without a background colour, transparent pixels are laid over the white already there.
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
    return Refused(std::string("a broken PNG: ") + image.message);
  return {std::move(picture), {}};
}

// manager must stay the first member: libjpeg holds only &manager in info->err, and JpegFail and
// JpegScanCount cast that pointer back to the whole JpegError.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Stands in for error_exit, which libjpeg requires never to return: it keeps the message text and
// jumps back to the setjmp in RunJpeg.
[[noreturn]] void JpegFail(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  error->manager.format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// Called by libjpeg as it reads. input_scan_number counts the scans read so far; past
// kMostJpegScans, it fails the way an error does, with its own message. Only a decompressor is
// checked, since the cast needs one.
void JpegScanCount(j_common_ptr info) {
  if (!info->is_decompressor || reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMostJpegScans)
    return;
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::snprintf(error->message, sizeof error->message, "more than %d scans", kMostJpegScans);
  std::longjmp(error->jump, 1);
}

enum class JpegOutcome { kDecoded, kBroken, kTooLarge };

// Nothing with a destructor lives in this frame: a libjpeg error leaves it by longjmp.
JpegOutcome RunJpeg(jpeg_decompress_struct& info, jpeg_progress_mgr& progress, std::string_view bytes,
                    Picture& picture) {
  // setjmp returns 0 on the way in. A longjmp from JpegFail or JpegScanCount comes back here with
  // 1, and the outcome is kBroken with the text already in the JpegError.
  if (setjmp(reinterpret_cast<JpegError*>(info.err)->jump)) return JpegOutcome::kBroken;
  // Created after setjmp, so a failure inside creation jumps back too. DecodeJpeg destroys it
  // whatever the outcome.
  jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
  info.mem->max_memory_to_use = kJpegMemory;
  info.progress = &progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  // TRUE requires an image, so a stream of tables only is an error.
  jpeg_read_header(&info, TRUE);
  // The sides are kept even when refused, for the TooLarge message. They are clamped to 1 << 30 so
  // that the int cast cannot wrap.
  picture.width = static_cast<int>(std::min<JDIMENSION>(info.image_width, 1u << 30));
  picture.height = static_cast<int>(std::min<JDIMENSION>(info.image_height, 1u << 30));
  if (!SidesFit(info.image_width, info.image_height)) return JpegOutcome::kTooLarge;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The rows below are written into a buffer sized from the header's sides. libjpeg must therefore
  // deliver three components at exactly those sides; otherwise the result is kBroken with no
  // message.
  if (info.output_components != 3 || info.output_width != info.image_width ||
      info.output_height != info.image_height)
    return JpegOutcome::kBroken;
  picture.rgb.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3,
                     255);
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  while (info.output_scanline < info.output_height) {
    // output_scanline is the index of the next row libjpeg will hand out, so each call fills its
    // own row of the picture.
    JSAMPROW row = picture.rgb.data() + info.output_scanline * rowBytes;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return JpegOutcome::kBroken;
  }
  jpeg_finish_decompress(&info);
  return JpegOutcome::kDecoded;
}

// jpeg_destroy_decompress runs after every outcome, including a longjmp, because it lies outside
// RunJpeg's frame. When kBroken came from the component check, error.message is still empty and
// "no colour picture" is said instead.
DecodedPicture DecodeJpeg(std::string_view bytes) {
  JpegError error{};
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = &JpegFail;
  error.manager.emit_message = &JpegQuiet;  // warnings of a damaged file would go to stderr
  jpeg_progress_mgr progress{};
  progress.progress_monitor = &JpegScanCount;
  Picture picture;
  const JpegOutcome outcome = RunJpeg(info, progress, bytes, picture);
  jpeg_destroy_decompress(&info);
  switch (outcome) {
    case JpegOutcome::kDecoded:
      return {std::move(picture), {}};
    case JpegOutcome::kTooLarge:
      return Refused(TooLarge("JPEG", picture.width, picture.height));
    case JpegOutcome::kBroken:
      break;
  }
  return Refused(std::string("a broken JPEG: ") + (error.message[0] ? error.message : "no colour picture"));
}

struct GifSource {
  std::string_view bytes;
  std::size_t at = 0;
};

// Copies at most count bytes, fewer at the end of the data, and takes a negative count as 0. With
// 10 bytes left and count 16 it copies 10 and returns 10; giflib sees the short count.
int ReadGifBytes(GifFileType* gif, GifByteType* into, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t size =
      std::min(static_cast<std::size_t>(std::max(count, 0)), source->bytes.size() - source->at);
  std::memcpy(into, source->bytes.data() + source->at, size);
  source->at += size;
  return static_cast<int>(size);
}

// Lets the unique_ptr close the file on every return; the close's error code is not looked at.
struct GifCloser {
  void operator()(GifFileType* file) const {
    int ignored = 0;
    DGifCloseFile(file, &ignored);
  }
};

// GifErrorString gives a null pointer for a code it does not know, hence the fallback.
std::string BrokenGif(int error) {
  const char* why = GifErrorString(error);
  return std::string("a broken GIF: ") + (why ? why : "unknown error");
}

// The first image of the file, at its own size.
DecodedPicture DecodeGif(std::string_view bytes) {
  GifSource source{bytes};
  int error = 0;
  // On failure DGifOpen returns null and leaves the reason in error. Otherwise later reads go
  // through ReadGifBytes and source.
  const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, &ReadGifBytes, &error));
  if (!gif) return Refused(BrokenGif(error));
  // Set by the last graphic control extension seen before the image; NO_TRANSPARENT_COLOR matches
  // no pixel index.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return Refused(BrokenGif(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return Refused("a GIF without a picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return Refused(BrokenGif(gif->Error));
      // block[0] is the length of the first sub-block. A graphic control block needs 4 bytes
      // before DGifExtensionToGCB can decode it.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
          transparent = control.TransparentColor;
      }
      // The extension's remaining sub-blocks are read through to reach the next record; block
      // turns null after the last.
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return Refused(BrokenGif(gif->Error));
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Refused(BrokenGif(gif->Error));
    const GifImageDesc& frame = gif->Image;
    // The sides are checked before Blank makes room. Zero or negative sides are told apart from
    // sides that are too large.
    if (!SidesFit(frame.Width, frame.Height)) {
      if (frame.Width <= 0 || frame.Height <= 0) return Refused("a GIF picture without pixels");
      return Refused(TooLarge("GIF", frame.Width, frame.Height));
    }
    // The frame's own colour table is preferred to the file's global one; with neither, no index
    // can be coloured.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors) return Refused("a GIF without a colour table");
    Picture picture = Blank(frame.Width, frame.Height);
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    // For an interlaced frame 10 rows high the passes read rows 0 and 8, then 4, then 2 and 6,
    // then 1, 3, 5, 7 and 9: each row once, in file order.
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
      for (int y = start; y < frame.Height; y += step) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
          return Refused(BrokenGif(gif->Error));
        unsigned char* out =
            picture.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.Width) * 3;
        for (const GifPixelType index : line) {
          // Transparent indexes, and indexes past the table's ColorCount, leave the white from
          // Blank.
          if (index != transparent && index < colours->ColorCount) {
            const GifColorType& colour = colours->Colors[index];
            out[0] = colour.Red, out[1] = colour.Green, out[2] = colour.Blue;
          }
          out += 3;
        }
      }
    }
    // Returns after the first image; any later frames are never read.
    return {std::move(picture), {}};
  }
}

// Uncompressed 24- and 32-bit BMP, bottom-up or top-down.
DecodedPicture DecodeBmp(std::string_view bytes) {
  // 54 bytes are the 14-byte file header and a 40-byte info header. A header size below 40, read
  // at offset 14, is refused.
  if (bytes.size() < 54 || Little(bytes, 14, 4) < 40) return Refused("a BMP of a kind not read here");
  // Read as signed. A negative height means the rows are stored top-down.
  const auto width = static_cast<std::int32_t>(Little(bytes, 18, 4));
  const auto height = static_cast<std::int32_t>(Little(bytes, 22, 4));
  const std::uint32_t bits = Little(bytes, 28, 2), compression = Little(bytes, 30, 4);
  if ((bits != 24 && bits != 32) || compression != 0) return Refused("a BMP of a kind not read here");
  // Negation happens in long long, so even INT32_MIN gives a positive row count.
  const long long rows = height < 0 ? -static_cast<long long>(height) : height;
  if (!SidesFit(width, rows)) {
    if (width <= 0 || rows == 0) return Refused("a BMP picture without pixels");
    return Refused(TooLarge("BMP", width, rows));
  }
  const std::size_t pixelBytes = bits / 8;
  // Rows are padded to 4 bytes: a width of 5 at 24 bits is 15 bytes, stored as 16.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * pixelBytes + 3) / 4 * 4;
  const std::size_t start = Little(bytes, 10, 4);
  // Checked by division so that rows x rowBytes cannot overflow. With 100 bytes after start and
  // rowBytes 16, 6 rows fit, and a height of 7 is refused.
  if (start > bytes.size() || (bytes.size() - start) / rowBytes < static_cast<std::size_t>(rows))
    return Refused("a BMP cut short");
  Picture picture = Blank(width, static_cast<int>(rows));
  for (long long y = 0; y < rows; ++y) {
    // Bottom-up files store picture row y at file row rows - 1 - y; top-down files store it at row
    // y.
    const std::size_t from = start + static_cast<std::size_t>(height < 0 ? y : rows - 1 - y) * rowBytes;
    unsigned char* out =
        picture.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (std::int32_t x = 0; x < width; ++x, out += 3) {
      // BMP stores blue, green, red; a 32-bit pixel's fourth byte is not used.
      const char* pixel = bytes.data() + from + static_cast<std::size_t>(x) * pixelBytes;
      out[0] = static_cast<unsigned char>(pixel[2]), out[1] = static_cast<unsigned char>(pixel[1]),
      out[2] = static_cast<unsigned char>(pixel[0]);
    }
  }
  return {std::move(picture), {}};
}

}  // namespace

// The signatures differ in their first bytes, so at most one of the tests matches.
DecodedPicture DecodePicture(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return DecodePng(bytes);
  if (bytes.starts_with("\xff\xd8\xff")) return DecodeJpeg(bytes);
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return DecodeGif(bytes);
  if (bytes.starts_with("BM")) return DecodeBmp(bytes);
  return Refused(bytes.empty() ? "an empty file" : "not a PNG, JPEG, GIF or BMP picture");
}

}  // namespace zelvo::host
