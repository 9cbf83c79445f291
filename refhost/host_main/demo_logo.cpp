// The demo's logo through libfvn27_demo_logo.so, the module that draws it with cairo, loaded
// from the host's private folder for the demo alone.
#include "refhost/host_main/demo_logo.h"

#include "platform/messages/host_text.h"
#include "platform/runtime/private_module.h"

namespace refhost::host_main {

bool DrawDemoLogo(const std::string& path, std::string* error) {
  using Entry = bool (*)(const std::string* path, std::string* error);
  std::string why;
  auto entry = reinterpret_cast<Entry>(
      fvn::runtime::PrivateModuleEntry("libfvn27_demo_logo.so", "fvn27_demo_logo", &why));
  if (entry == nullptr) {
    // The loader's words name the module's file.
    *error = fvn::messages::Format(Tr("no se puede dibujar el logotipo %s: «%s»"), path.c_str(),
                                   why.c_str());
    return false;
  }
  return entry(&path, error);
}

}  // namespace refhost::host_main
