// The picture of a password-reset captcha: an SVG whose characters are drawn from stroke
// paths (no text element to read), each turned, sized and placed at random, over noise.
#pragma once

#include <string>
#include <string_view>

namespace orlune::handlers {

struct CaptchaPicture {
  std::string answer;  // 4 characters of the id alphabet (no I, O, 0, 1)
  std::string svg;
};

CaptchaPicture makeCaptcha();

// The stroke path of one character of the id alphabet in a 10 × 14 box; empty for others.
std::string_view glyphPath(char c);

}  // namespace orlune::handlers
