/*
 * Builds a four-character captcha as an SVG string and returns the answer beside it. The string is
 * written in paint order: background, three curves, the characters, then a line and dots on top.
 * Each position, size, angle and ink is drawn afresh from libsodium's random numbers, so two
 * pictures of the same answer differ. Calls share only the constant glyph and ink tables.
 */
#include "handlers/captcha.hpp"

#include <sodium.h>

#include <cstdio>

#include "core/secrets.hpp"

namespace orlune::handlers {
namespace {

struct Glyph {
  char c;
  const char* path;
};

// Strokes in a box 10 wide and 14 high, y downwards.
constexpr Glyph kGlyphs[] = {
    {'A', "M0 14L5 0L10 14M2 8L8 8"},
    {'B', "M0 0L0 14L6 14Q10 14 10 10.5Q10 7 6 7L0 7M0 0L5 0Q9 0 9 3.5Q9 7 5 7"},
    {'C', "M10 2Q8 0 5 0Q0 0 0 7Q0 14 5 14Q8 14 10 12"},
    {'D', "M0 0L0 14L4 14Q10 14 10 7Q10 0 4 0Z"},
    {'E', "M10 0L0 0L0 14L10 14M0 7L7 7"},
    {'F', "M10 0L0 0L0 14M0 7L7 7"},
    {'G', "M10 2Q8 0 5 0Q0 0 0 7Q0 14 5 14Q10 14 10 8L6 8"},
    {'H', "M0 0L0 14M10 0L10 14M0 7L10 7"},
    {'J', "M8 0L8 10Q8 14 4 14Q0 14 0 10"},
    {'K', "M0 0L0 14M10 0L0 9M3 6L10 14"},
    {'L', "M0 0L0 14L10 14"},
    {'M', "M0 14L0 0L5 8L10 0L10 14"},
    {'N', "M0 14L0 0L10 14L10 0"},
    {'P', "M0 14L0 0L6 0Q10 0 10 3.5Q10 7 6 7L0 7"},
    {'Q', "M5 0Q0 0 0 7Q0 14 5 14Q10 14 10 7Q10 0 5 0ZM6 10L10 14"},
    {'R', "M0 14L0 0L6 0Q10 0 10 3.5Q10 7 6 7L0 7M5 7L10 14"},
    {'S', "M10 2Q8 0 5 0Q0 0 0 3.5Q0 7 5 7Q10 7 10 10.5Q10 14 5 14Q2 14 0 12"},
    {'T', "M0 0L10 0M5 0L5 14"},
    {'U', "M0 0L0 10Q0 14 5 14Q10 14 10 10L10 0"},
    {'V', "M0 0L5 14L10 0"},
    {'W', "M0 0L2.5 14L5 5L7.5 14L10 0"},
    {'X', "M0 0L10 14M10 0L0 14"},
    {'Y', "M0 0L5 7L10 0M5 7L5 14"},
    {'Z', "M0 0L10 0L0 14L10 14"},
    {'2', "M0 3Q1 0 5 0Q10 0 10 4Q10 7 0 14L10 14"},
    {'3', "M0 1Q2 0 5 0Q10 0 10 3.5Q10 7 5 7Q10 7 10 10.5Q10 14 5 14Q2 14 0 13"},
    {'4', "M7 14L7 0L0 10L10 10"},
    {'5', "M10 0L1 0L0 6Q2 5 5 5Q10 5 10 9.5Q10 14 5 14Q2 14 0 12"},
    {'6', "M9 1Q7 0 5 0Q0 0 0 8Q0 14 5 14Q10 14 10 10Q10 6 5 6Q1 6 0 9"},
    {'7', "M0 0L10 0L4 14"},
    {'8',
     "M5 7Q0 7 0 3.5Q0 0 5 0Q10 0 10 3.5Q10 7 5 7Q0 7 0 10.5Q0 14 5 14Q10 14 10 10.5Q10 7 5 7Z"},
    {'9', "M10 5Q9 8 5 8Q0 8 0 4Q0 0 5 0Q10 0 10 6Q10 14 5 14Q3 14 1 13"},
};

// A whole number in [lo, hi].
int between(int lo, int hi) {
  // The bound of randombytes_uniform is exclusive, hence the + 1: between(-3, 3) draws 0 to 6 and
  // shifts it to -3 to 3. hi must not be below lo.
  return lo + static_cast<int>(randombytes_uniform(static_cast<std::uint32_t>(hi - lo + 1)));
}

// makeCaptcha picks from this list with between(0, 4), so a change in its length must be made
// there too.
const char* kInks[] = {"#1e3a8a", "#7c2d12", "#14532d", "#581c87", "#0f172a"};

}  // namespace

std::string_view glyphPath(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.path;
  // An empty path draws nothing, so a character of the answer without a glyph would be invisible:
  // the table must cover all that randomIdText can return.
  return {};
}

CaptchaPicture makeCaptcha() {
  CaptchaPicture p;
  p.answer = randomIdText(4);
  // These must agree with the 120 and 44 written out in the SVG header below.
  constexpr int kWidth = 120, kHeight = 44;
  char buf[256];
  p.svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"44\" viewBox=\"0 0 120 "
      "44\"><rect width=\"120\" height=\"44\" fill=\"#f1f5f9\"/>";
  // Noise under the characters: curves across the picture.
  for (int i = 0; i < 3; ++i) {
    std::snprintf(buf, sizeof buf,
                  "<path d=\"M%d %dQ%d %d %d %d\" stroke=\"#94a3b8\" stroke-width=\"1\" "
                  "fill=\"none\"/>",
                  between(0, 20), between(4, kHeight - 4), between(30, 90), between(0, kHeight),
                  between(100, kWidth), between(4, kHeight - 4));
    p.svg += buf;
  }
  for (std::size_t i = 0; i < p.answer.size(); ++i) {
    double scale = between(200, 240) / 100.0;
    // Characters stand 26 apart. The last starts at 85 to 91 and is at most 24 wide before
    // turning, so it ends by 115 of 120.
    int x = 10 + static_cast<int>(i) * 26 + between(-3, 3);
    int y = between(3, 8);
    int turn = between(-22, 22);
    // The turn is applied after scaling, about the point (10, 14), which is the centre of a glyph
    // at scale 2 (20 by 28).
    std::snprintf(buf, sizeof buf,
                  "<path transform=\"translate(%d %d) rotate(%d 10 14) scale(%.2f)\" d=\"", x, y,
                  turn, scale);
    p.svg += buf;
    p.svg += glyphPath(p.answer[i]);
    // Dividing by the scale cancels the enlargement, so strokes come out 2.4 wide at any size: at
    // scale 2.00 the width written is 1.20.
    std::snprintf(buf, sizeof buf,
                  "\" stroke=\"%s\" stroke-width=\"%.2f\" stroke-linecap=\"round\" "
                  "stroke-linejoin=\"round\" fill=\"none\"/>",
                  kInks[between(0, 4)], 2.4 / scale);
    p.svg += buf;
  }
  // Noise over the characters: a thin line and dots.
  std::snprintf(buf, sizeof buf,
                "<path d=\"M0 %dL120 %d\" stroke=\"#64748b\" stroke-width=\"0.8\" fill=\"none\"/>",
                between(10, 34), between(10, 34));
  p.svg += buf;
  for (int i = 0; i < 24; ++i) {
    std::snprintf(buf, sizeof buf, "<circle cx=\"%d\" cy=\"%d\" r=\"1\" fill=\"#94a3b8\"/>",
                  between(0, kWidth), between(0, kHeight));
    p.svg += buf;
  }
  p.svg += "</svg>";
  return p;
}

}  // namespace orlune::handlers
