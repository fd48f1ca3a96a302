// What each decoder makes of the picture seeds (fuzz/make_picture_corpus.py writes them with the
// colours computed here), and how a picture is fitted to a window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Pictures.h"

namespace zelvo::host {
namespace {

using Rgb = std::array<int, 3>;

// Reads the named seed from the ZT_PICTURE_SEEDS folder as raw bytes and decodes them. A non-empty
// refusal is reported, but the test still carries on with whatever picture came back. A file that
// cannot be opened reaches DecodePicture as an empty string.
Picture Seed(const std::string& name) {
  std::ifstream file(std::string(ZT_PICTURE_SEEDS) + "/" + name, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  DecodedPicture decoded = DecodePicture(bytes);
  EXPECT_EQ(decoded.refusal, "") << name;
  return std::move(decoded.picture);
}

// The byte offset is (y * width + x) * 3, computed in size_t so that a large picture does not
// overflow int. For example, x=2, y=1 at width 10 gives (10 + 2) * 3 = 36. Nothing is
// bounds-checked, so callers keep x < width and y < height.
Rgb At(const Picture& picture, int x, int y) {
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) *
      3;
  const unsigned char* pixel = picture.rgb.data() + at;
  return {pixel[0], pixel[1], pixel[2]};
}

// The seeds' GIF colour table, and the index each pixel of row `row` of the stream takes.
Rgb GifColour(int index) { return {index * 80, 200 - index * 50, 40 + index * 30}; }
// Indices run from 0 to 3. For example, x=2 on row 1 gives (6 + 1) % 4 = 3, and GifColour(3) gives
// {240, 50, 130}.
int GifIndex(int x, int row) { return (x * 3 + row) % 4; }

TEST(Pictures, GifRowsInterlacedOrNotTakeTheirColoursAndTransparencyShowsWhite) {
  const Picture plain = Seed("gif");
  ASSERT_EQ(plain.width, 10);
  ASSERT_EQ(plain.height, 7);
  // Without interlacing, stream row y is picture row y.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(At(plain, x, y), GifColour(GifIndex(x, y))) << x << "," << y;

  // The stream's rows go to every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
  // from 1.
  const Picture interlaced = Seed("gif-interlaced");
  // Eleven rows is enough for every one of the four passes to contribute at least one row.
  ASSERT_EQ(interlaced.height, 11);
  std::vector<int> order;
  // Pass {start, step} takes rows start, start+step, and so on below 11. The order that results is
  // 0,8 | 4 | 2,6,10 | 1,3,5,7,9.
  const std::array<std::array<int, 2>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [start, step] : passes)
    for (int y = start; y < 11; y += step) order.push_back(y);
  // Stream row `row` is expected at picture row order[row]. For example, stream row 3 lands on
  // picture row 2 and stream row 6 on picture row 1.
  for (int row = 0; row < 11; ++row)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(At(interlaced, x, order[static_cast<std::size_t>(row)]), GifColour(GifIndex(x, row)));

  const Picture transparent = Seed("gif-transparent-local");
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const int index = GifIndex(x, y);
      // Index 2 is the transparent one in this seed, so those pixels come out white instead of
      // GifColour(2).
      EXPECT_EQ(At(transparent, x, y), (index == 2 ? Rgb{255, 255, 255} : GifColour(index)));
    }
}

TEST(Pictures, BmpRowsBottomUpOrTopDownAndTheBmpWrittenReadsBack) {
  // The seeds store blue x*11, green y*23 and red 90 in the file's row y.
  const Picture bottomUp = Seed("bmp-24");
  // The file's rows are stored bottom-up, so file row y lands at picture row 2 - y of the 3.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(bottomUp, x, 2 - y), (Rgb{90, y * 23, x * 11}));
  const Picture topDown = Seed("bmp-32-top-down");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(topDown, x, y), (Rgb{90, y * 23, x * 11}));

  const Picture png = Seed("png-rgb");
  // A round trip: the BMP written from a decoded PNG must decode back to the same RGB bytes.
  const DecodedPicture back = DecodePicture(BmpBytes(png));
  EXPECT_EQ(back.refusal, "");
  EXPECT_EQ(back.picture.rgb, png.rgb);
}

TEST(Pictures, EachKindDecodesToItsSize) {
  const struct {
    const char* seed;
    int width, height;
  } cases[] = {{"png-rgb", 12, 9},       {"png-rgba-16", 5, 4}, {"png-palette-transparent", 9, 6},
               {"jpeg", 64, 48},         {"jpeg-grey", 16, 16}, {"jpeg-progressive", 64, 48},
               {"gif-huge-screen", 4, 4}};
  for (const auto& c : cases) {
    const Picture picture = Seed(c.seed);
    EXPECT_EQ(picture.width, c.width) << c.seed;
    EXPECT_EQ(picture.height, c.height) << c.seed;
  }
}

// An 8 x 8 picture where every byte is 200.
TEST(Pictures, ADrawingFitsItsWindowWhateverTheSize) {
  const Picture square{8, 8, std::vector<unsigned char>(8 * 8 * 3, 200)};
  // columns, lines → cells a line, lines drawn
  const struct {
    // Each drawn line carries two pixel rows, and the picture is never scaled past its own 8
    // columns. For example, {3,10}: 3 cells wide gives a 3-row picture, which draws as 2 lines.
    // {80,1}: one line holds 2 rows, so the picture is 2 wide. Windows with no columns or no lines
    // draw nothing.
    int columns, lines, cells, drawn;
  } cases[] = {{-1, 10, 0, 0}, {0, 10, 0, 0},  {1, 10, 1, 1}, {2, 10, 2, 1}, {3, 10, 3, 2},
               {8, 10, 8, 4},  {80, 10, 8, 4}, {80, 1, 2, 1}, {80, 0, 0, 0}, {80, 2, 4, 2}};
  for (const auto& c : cases) {
    const std::string drawing = TerminalPicture(square, c.columns, c.lines);
    std::size_t lines = 0, cells = 0;
    // Counting newline characters assumes that each drawn line ends in exactly one '\n'.
    for (std::size_t at = 0; (at = drawing.find('\n', at)) != std::string::npos; ++at) ++lines;
    // Each cell is expected to contain this byte sequence exactly once, so the total is cells per
    // line times lines drawn.
    for (std::size_t at = 0; (at = drawing.find("\xE2\x96\x80", at)) != std::string::npos; ++at) ++cells;
    EXPECT_EQ(lines, static_cast<std::size_t>(c.drawn)) << c.columns << " x " << c.lines;
    EXPECT_EQ(cells, static_cast<std::size_t>(c.cells * c.drawn)) << c.columns << " x " << c.lines;
  }
}

// What is not a small regular file is refused without blocking and without being read; a size
// the pixel array cannot take allocates nothing.
TEST(Pictures, WhatIsNotASmallPictureFileIsRefusedAtOnce) {
  char pattern[] = "/tmp/zelvo-pictures-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and not a
  // literal.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // A FIFO with no writer would block an open, so its refusal has to come before any read.
  ASSERT_EQ(::mkfifo((folder + "/fifo.bmp").c_str(), 0600), 0);
  std::filesystem::create_directory(folder + "/folder.bmp");
  // The temporary ofstream creates the empty file before the right side of the comma names its
  // path. resize_file then extends it to 10 GiB, far past the 4 MiB limit.
  std::filesystem::resize_file((std::ofstream(folder + "/huge.bmp"), folder + "/huge.bmp"), 10ULL << 30);
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {{"fifo.bmp", "a FIFO, not a regular file"},
               {"folder.bmp", "a folder, not a regular file"},
               {"huge.bmp", "larger than 4 MiB"},
               {"missing.bmp", "No such file or directory"},
               {"/dev/zero", "a device, not a regular file"}};
  for (const auto& c : cases) {
    // Names starting with '/' are used as absolute paths, which lets the check reach /dev/zero.
    // Every other name lives in the temporary folder.
    const std::string path = c.name[0] == '/' ? c.name : folder + "/" + c.name;
    EXPECT_EQ(ReadPicture(path).refusal, c.refusal) << path;
  }
  std::filesystem::remove_all(folder);

  for (const auto& [first, second] : std::vector<std::array<std::int32_t, 2>>{
           {-1, 5}, {5, -1}, {65536, 65536}, {4096 * 3, 4097}, {1 << 30, 1 << 30}}) {
    void* slot = nullptr;
    ResizeBlock(&slot, first, second);
    EXPECT_EQ(slot, nullptr) << first << " x " << second;
  }
  void* slot = nullptr;
  // 12288 by 4096 is the largest accepted pair, and BlockSize reports the product, 50331648.
  ResizeBlock(&slot, 4096 * 3, 4096);
  EXPECT_EQ(BlockSize(slot), std::size_t{4096} * 3 * 4096);
  // Resizing to 0 by 0 releases the block and sets the slot back to null.
  ResizeBlock(&slot, 0, 0);
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace zelvo::host
