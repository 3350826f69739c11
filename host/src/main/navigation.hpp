#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// WeChat's QR sign-in sends the window back to the service's address ("https://…/?code=…&state=…").
// The window always shows the app, and the state the app is waiting for lives in the app's own
// storage, so such a return is taken into the app's page instead: the app's address with the
// same `code` and `state` (nothing else of the address is carried over). Answers nothing for any
// other address. The app itself checks the state against the one it stored, as in a browser.
std::optional<std::string> signInReturnAddress(std::string_view uri, std::string_view appOrigin,
                                               std::string_view page);

}  // namespace orlune
