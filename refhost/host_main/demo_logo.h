// The demo company's logo, drawn by the program itself: a full-colour PNG of 524 x 284 pixels
// (twice the logo box of the invoice form, 262 x 142).
#ifndef FVN27_REFHOST_HOST_MAIN_DEMO_LOGO_H
#define FVN27_REFHOST_HOST_MAIN_DEMO_LOGO_H

#include <string>

namespace refhost::host_main {

constexpr int kDemoLogoWidth = 524;
constexpr int kDemoLogoHeight = 284;

// Writes the logo to PATH (UTF-8); false with *ERROR when cairo cannot write it.
bool DrawDemoLogo(const std::string& path, std::string* error);

}  // namespace refhost::host_main

#endif  // FVN27_REFHOST_HOST_MAIN_DEMO_LOGO_H
