// Resolves the form's fonts through a private fontconfig configuration (fonts/fonts.conf) and
// measures each resolved face once with FreeType. The configuration is built once per process
// under std::call_once and never becomes fontconfig's current one, so the host's own text
// rendering keeps the system's configuration.
#include "platform/fonts/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/runtime/data_dir.h"
#include "platform/text/cp1252.h"

namespace fvn::fonts {
namespace {

FcConfig* g_config = nullptr;
std::once_flag g_config_once;
// The data folder a host named before the configuration was loaded; empty: the one beside the
// library.
std::mutex g_data_dir_mutex;
std::string g_data_dir;
bool g_config_loaded = false;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The engine's configuration: fonts/fonts.conf with its folder filled in. Without the file the
// system's configuration alone is loaded, so texts still measure and draw (with other faces).
void LoadConfig() {
  const std::string dir = FontsDirectory();
  {
    std::lock_guard lock(g_data_dir_mutex);
    g_config_loaded = true;
  }
  std::string xml = ReadFile(dir + "/fonts.conf");
  const std::string token = "@FVN27_FONTS_DIR@";
  for (size_t at = xml.find(token); at != std::string::npos; at = xml.find(token, at)) {
    xml.replace(at, token.size(), dir);
    at += dir.size();
  }
  if (xml.empty()) {
    xml =
        "<?xml version=\"1.0\"?><fontconfig><include ignore_missing=\"yes\">"
        "/etc/fonts/fonts.conf</include></fontconfig>";
  }
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                      FcTrue) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return;
  }
  g_config = config;
}

// The letters a face must hold to be chosen: ASCII and the Latin-1 letters with the Spanish
// punctuation. A family whose bold face lacks the accented letters then falls to a face that has
// them, not to empty boxes; rarer symbols (superscripts, which some italics lack) do not count,
// or an italic request would win an upright face.
FcCharSet* LettersCharSet() {
  FcCharSet* set = FcCharSetCreate();
  for (FcChar32 cp = 0x20; cp < 0x7F; ++cp) FcCharSetAddChar(set, cp);
  for (FcChar32 cp : {0xA1u, 0xAAu, 0xBAu, 0xBFu}) FcCharSetAddChar(set, cp);
  for (FcChar32 cp = 0xC0; cp <= 0xFF; ++cp) FcCharSetAddChar(set, cp);
  return set;
}

struct Resolution {
  std::string file;
  int index = 0;
  std::string family;
  bool embolden = false;
  // The family the configuration asks for first (an alias's preferred face, or the face asked
  // for), and whether the face found is none of the families up to the one asked for.
  std::string wanted;
  bool substitute = false;
};

bool SameFamily(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

Resolution Resolve(const report::Font& font) {
  Resolution out;
  std::call_once(g_config_once, LoadConfig);
  if (g_config == nullptr) return out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(font.weight));
  FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcCharSet* charset = LettersCharSet();
  FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  FcCharSetDestroy(charset);
  FcConfigSubstitute(g_config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  // After substitution the families an alias prefers stand before the one asked for, and those
  // it accepts as the same face follow it bound as strongly; the weakly bound ones after it are
  // the system's generic fallbacks, which would be a stand-in.
  std::vector<std::string> acceptable;
  bool past_asked = false;
  FcValue family;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &family, &binding) ==
                  FcResultMatch;
       ++i) {
    if (family.type != FcTypeString) continue;
    const char* name = reinterpret_cast<const char*>(family.u.s);
    if (past_asked && binding == FcValueBindingWeak) break;
    acceptable.emplace_back(name);
    if (SameFamily(acceptable.back(), font.face.c_str())) past_asked = true;
  }
  out.wanted = acceptable.empty() ? font.face : acceptable.front();
  FcChar8* value = nullptr;
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(g_config, pattern, &result);
  FcPatternDestroy(pattern);
  out.substitute = true;
  if (match == nullptr) return out;
  if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch) {
    out.file = reinterpret_cast<const char*>(value);
  }
  if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
    out.family = reinterpret_cast<const char*>(value);
  }
  // A face may carry several family names (a localized one first); any of them counts.
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    for (const std::string& family : acceptable)
      if (SameFamily(family, reinterpret_cast<const char*>(value))) out.substitute = false;
  int index = 0;
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
  FcBool embolden = FcFalse;
  if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) {
    out.embolden = embolden != FcFalse;
  }
  FcPatternDestroy(match);
  return out;
}

// The average character width as fonts stated it up to OS/2 version 2 (and as GDI reports it
// for the faces the form was drawn with): the lower-case letters and the space weighted by their
// frequency in English text. Later fonts store the mean of all glyphs instead, some 30% wider
// in Liberation Sans, which would push every picture-sized number past its rules.
double WeightedAverageWidth(const double* advance) {
  static constexpr int kWeights[26] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6, 35, 20,
                                       56, 56, 17, 4,  49,  56, 71, 31, 10, 18, 3, 18, 2};
  double sum = 166 * advance[static_cast<unsigned char>(' ')];
  for (int i = 0; i < 26; ++i) sum += kWeights[i] * advance[static_cast<unsigned char>('a' + i)];
  return sum / 1000.0;
}

// Fills the tables of INFO from its file; leaves the defaults when the file cannot be read.
void Measure(FaceInfo* info) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return;
  FT_Face face = nullptr;
  if (FT_New_Face(library, info->file.c_str(), info->index, &face) == 0) {
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    FT_Fixed notdef = 0;
    FT_Get_Advance(face, 0, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &notdef);
    for (int code = 0; code < 256; ++code) {
      const char32_t cp = text::Cp1252ToCodePoint(static_cast<unsigned char>(code));
      const FT_UInt glyph = FT_Get_Char_Index(face, cp);
      FT_Fixed advance = notdef;
      if (glyph != 0) FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance);
      info->glyph[code] = glyph;
      info->advance[code] = static_cast<double>(advance) / units;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      info->ascent = os2->usWinAscent / units;
      info->descent = os2->usWinDescent / units;
    } else {
      info->ascent = face->ascender / units;
      info->descent = -face->descender / units;
    }
    info->avg_char = WeightedAverageWidth(info->advance);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

using RequestKey = std::tuple<std::string, int, bool>;  // face (lower case), weight, italic

struct RequestHash {
  size_t operator()(const RequestKey& key) const {
    return std::hash<std::string>()(std::get<0>(key)) ^
           (static_cast<size_t>(std::get<1>(key)) << 1) ^ (std::get<2>(key) ? 0x9e3779b9u : 0u);
  }
};

std::shared_mutex g_mutex;
// Requests point into the faces, which are measured once per resolved file and never freed.
struct Request {
  const FaceInfo* face = nullptr;
  std::string wanted;
  bool substitute = false;
};
std::unordered_map<RequestKey, Request, RequestHash> g_requests;
std::map<std::tuple<std::string, int, bool>, std::unique_ptr<FaceInfo>> g_faces;

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool UseDataDirectory(const std::string& dir) {
  std::lock_guard lock(g_data_dir_mutex);
  if (!g_config_loaded) g_data_dir = dir;
  return g_data_dir == dir;
}

std::string FontsDirectory() {
  std::string data;
  {
    std::lock_guard lock(g_data_dir_mutex);
    data = g_data_dir;
  }
  if (data.empty()) data = runtime::DataDirBeside(reinterpret_cast<const void*>(&FontsDirectory));
  return data.empty() ? std::string() : data + "/fonts";
}

namespace {

const Request& ResolveSharedRequest(const report::Font& font);

// Each thread keeps the few requests it asked last, by the face name as given: a page asks for
// the same handful of fonts some eighty times, and threads printing at once would otherwise take
// turns at the shared lock's cache line for every text. Requests are never freed or changed once
// made, so a kept pointer stays right.
const Request& ResolveRequest(const report::Font& font) {
  struct Kept {
    std::string face;
    int weight = 0;
    bool italic = false;
    const Request* request = nullptr;
  };
  thread_local std::array<Kept, 8> kept;
  thread_local size_t next = 0;
  for (const Kept& k : kept) {
    if (k.request != nullptr && k.weight == font.weight && k.italic == font.italic &&
        k.face == font.face)
      return *k.request;
  }
  const Request& request = ResolveSharedRequest(font);
  kept[next] = {font.face, font.weight, font.italic, &request};
  next = (next + 1) % kept.size();
  return request;
}

const Request& ResolveSharedRequest(const report::Font& font) {
  RequestKey key(Lower(font.face), font.weight, font.italic);
  {
    std::shared_lock lock(g_mutex);
    auto found = g_requests.find(key);
    if (found != g_requests.end()) return found->second;
  }
  std::unique_lock lock(g_mutex);
  auto found = g_requests.find(key);
  if (found != g_requests.end()) return found->second;
  Resolution resolution = Resolve(font);
  auto& face = g_faces[{resolution.file, resolution.index, resolution.embolden}];
  if (!face) {
    face = std::make_unique<FaceInfo>();
    face->file = resolution.file;
    face->index = resolution.index;
    face->family = resolution.family;
    face->embolden = resolution.embolden;
    for (double& advance : face->advance) advance = 0.5;
    if (!face->file.empty()) Measure(face.get());
  }
  Request request{face.get(), resolution.wanted, resolution.substitute};
  return g_requests.emplace(std::move(key), std::move(request)).first->second;
}

}  // namespace

const FaceInfo& ResolveFace(const report::Font& font) { return *ResolveRequest(font).face; }

std::vector<MissingFace> MissingFaces(const std::vector<report::Font>& fonts) {
  std::vector<MissingFace> out;
  std::vector<RequestKey> seen;
  for (const report::Font& font : fonts) {
    RequestKey key(Lower(font.face), font.weight, font.italic);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    const Request& request = ResolveRequest(font);
    if (!request.substitute) continue;
    MissingFace missing;
    missing.font = font;
    missing.wanted = request.wanted;
    missing.used = request.face->family;
    out.push_back(std::move(missing));
  }
  return out;
}

}  // namespace fvn::fonts
