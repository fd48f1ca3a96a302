// The picture services for the captcha (PNG, JPEG, GIF or BMP in, BMP out) and a picture drawn in
// the terminal with half blocks in 24-bit colour. Pictures come from the network: the file read,
// the sides and what is drawn are bounded before any pixel is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::host {

constexpr std::size_t kLargestPictureFile = std::size_t{4} << 20;
constexpr int kLargestPictureSide = 4096;

// Rows of RGB triples, the top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// A decoded picture, or why it was refused (then the picture is empty).
struct DecodedPicture {
  Picture picture;
  std::string refusal;
};

// The picture's kind from its first bytes: PNG, JPEG, GIF or BMP, each decoded by its own
// library (BMP here); anything else, a side over kLargestPictureSide or a broken file is refused.
DecodedPicture DecodePicture(std::string_view bytes);
// The file's picture. Opened without blocking; anything but a regular file, and a file over
// kLargestPictureFile, is refused unread.
DecodedPicture ReadPicture(const std::string& path);

// A 24-bit BMP file of the picture.
std::string BmpBytes(const Picture& picture);

// "width|height", or empty when the file is not a picture that decodes (said in one line).
std::string PictureSize(const std::string& path);

// The pixel block behind the plug-in's array slot: rows of RGB triples. A size out of range (a
// side below 0, or a block larger than the largest picture's pixels), a block smaller than the
// pixels named and a picture refused are each said in one line, and nothing is allocated.
// The size of a block that ResizeBlock made; 0 for any other pointer.
std::size_t BlockSize(void* block);
void ResizeBlock(void** slot, std::int32_t rowBytes, std::int32_t rows);

// Frees every block the plug-in was given and did not release; at the end of the run.
void ReleaseBlocks();
void DecodeInto(const std::string& path, void** slot, std::int32_t width, std::int32_t height);
void WriteBmp(const std::string& path, void* const* slot, std::int32_t width, std::int32_t height);

// The picture as at most maxLines lines of at most maxColumns cells (two pixel rows a line),
// scaled down to fit; empty when either is below 1.
std::string TerminalPicture(const Picture& picture, int maxColumns, int maxLines);

}  // namespace zelvo::host
