// The desktop back end is a module beside the library (fvn27/libfvn27_gtk.so). A library that
// stands without it, asked for the desktop with a display named, runs without windows and says
// so; nothing is refused and the pages are printed as in batch.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::RunHost;

TEST(GuiModule, WithoutTheModuleTheDesktopFallsBackAndSaysSo) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Invoice("801", "C1", "Concepto");
  // The library alone in a folder of its own: no fvn27/ module folder beside it.
  const std::string alone = ws.Path("sin-modulo");
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(FVN27_LIBRARY, alone + "/libfvn27.so");
  const std::string data = std::filesystem::path(FVN27_LIBRARY).parent_path().parent_path() /
                           "share" / "fvn27";
  // The display is named but never reached: without the module nothing opens it.
  const auto r = RunHost(ws.PrintArgs({"--library", alone + "/libfvn27.so", "--data-dir", data,
                                       "--ui", "gui", "--destination", "MetaFile", "801"}),
                         {"DISPLAY=:98765"});
  ASSERT_EQ(r.status, 0) << r.err;
  int told = 0;
  for (const auto& line : r.ErrLines())
    if (line.rfind("FVN27: No se pudo cargar el m\xC3\xB3" "dulo de ventanas (", 0) == 0 &&
        line.find("libfvn27_gtk.so") != std::string::npos &&
        line.find("): se sigue sin ventanas.") != std::string::npos)
      ++told;
  EXPECT_EQ(told, 1) << r.err;
  // The run itself went on in batch: its progress lines and its page.
  EXPECT_NE(r.err.find("Generando facturas: 100 %"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::Files(ws.dir(), "FAC0").size(), 1u);
}

TEST(GuiModule, BatchNeverLooksForTheModule) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Invoice("802", "C1", "Concepto");
  const std::string alone = ws.Path("sin-modulo");
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(FVN27_LIBRARY, alone + "/libfvn27.so");
  const auto r = RunHost(ws.PrintArgs({"--library", alone + "/libfvn27.so", "--ui", "batch",
                                       "--destination", "MetaFile", "802"}),
                         {"DISPLAY=:98765"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("dulo de ventanas"), std::string::npos) << r.err;
}

}  // namespace
