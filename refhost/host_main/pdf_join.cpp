// Joining the parts' PDFs: each part is read through its cross-reference table; its catalog, page
// tree and information dictionary are left behind, every other object is copied in the order of
// the file under a new number, with the references in its dictionary renumbered and its stream's
// bytes untouched. The pages of every part hang from one new page tree. A font whose face the
// part's catalog names is left behind too, with its descriptor, program and Unicode map: the
// part's references to it go to one font of that face for the whole document, written at the
// end with a program cut to the codes of every part. An image whose renumbered bytes are those
// of one copied before is left behind for that one.
#include "refhost/host_main/pdf_join.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/output/pdf_objects.h"
#include "platform/output/pdf_part_fonts.h"
#include "platform/runtime/new_file.h"

namespace refhost::host_main {
namespace {

// One part, opened: where its objects are and which of them are the document's own.
struct Part {
  std::string path;
  int fd = -1;
  std::string header;             // "%PDF-1.x" and the binary comment, up to the first object
  std::vector<uint64_t> offsets;  // by object number; 0 for object 0 and unused numbers
  uint64_t xref = 0;              // where the objects end
  int root = 0, tree = 0, info = 0;
  bool version_1_6 = false;
  std::vector<int> kids;                     // the part's pages, in order
  std::vector<uint16_t> title;               // UTF-16 code units of /Title
  std::vector<int> order;                    // object numbers in the order of the file
  std::vector<int> renumbered;               // new number by old; 0 for the objects left behind
  std::vector<fvn::output::PartFont> fonts;  // what its catalog says of its fonts
  mutable std::string window;                // the bytes of the file read last, from WINDOW_AT
  mutable uint64_t window_at = 0;
  long long resources_object = 0;  // the resource dictionary read, and its names
  std::map<std::string, int> resource_names;

  ~Part() {
    if (fd >= 0) ::close(fd);
  }
};

bool ReadAt(int fd, uint64_t offset, size_t size, std::string* out) {
  out->resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out->data() + done, size - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// The integer after KEY in TEXT (as "/Size 12" or "/Root 1 0 R"); -1 when absent.
long long IntAfter(std::string_view text, std::string_view key) {
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return -1;
  size_t i = at + key.size();
  while (i < text.size() && text[i] == ' ') ++i;
  long long v = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, any = true)
    v = v * 10 + (text[i] - '0');
  return any ? v : -1;
}

bool IsDelimiter(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == ']' || c == '[' ||
         c == '<' || c == '(' || c == '\t';
}

// The object numbers of the references "N 0 R" in TEXT, in order.
std::vector<int> References(std::string_view text) {
  std::vector<int> refs;
  for (size_t i = 0; i + 4 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || (i > 0 && !IsDelimiter(text[i - 1]))) continue;
    size_t j = i;
    long long n = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0');
    if (text.substr(j, 4) == " 0 R" && (j + 4 == text.size() || IsDelimiter(text[j + 4])))
      refs.push_back(static_cast<int>(n));
    i = j;
  }
  return refs;
}

// TEXT with every reference "N 0 R" replaced through MAP (new number by old), each new number
// marked in REFERENCED when given.
bool Renumber(std::string_view text, const std::vector<int>& map, std::string* out,
              std::vector<char>* referenced = nullptr) {
  // Every reference ends in " 0 R": the text between two of them goes over in one piece.
  size_t copied = 0;
  for (size_t p = text.find(" 0 R"); p != std::string_view::npos; p = text.find(" 0 R", p + 1)) {
    if (p + 4 != text.size() && !IsDelimiter(text[p + 4])) continue;
    size_t start = p;
    while (start > copied && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    if (start == p || (start > 0 && !IsDelimiter(text[start - 1]))) continue;
    if (p - start > 9) return false;
    long long n = 0;
    for (size_t k = start; k < p; ++k) n = n * 10 + (text[k] - '0');
    if (n <= 0 || n >= static_cast<long long>(map.size()) || map[n] == 0) return false;
    if (referenced != nullptr) {
      if (referenced->size() <= static_cast<size_t>(map[n])) referenced->resize(map[n] + 1, 0);
      (*referenced)[map[n]] = 1;
    }
    out->append(text.substr(copied, start - copied));
    out->append(std::to_string(map[n]));
    out->append(" 0 R");
    copied = p + 4;
    p += 3;
  }
  out->append(text.substr(copied));
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code units of the hexadecimal UTF-16BE string after /Title in INFO, without the byte
// order mark.
std::vector<uint16_t> TitleOf(std::string_view info) {
  std::vector<uint16_t> units;
  const size_t at = info.find("/Title <");
  if (at == std::string_view::npos) return units;
  std::string bytes;
  for (size_t i = at + 8; i + 1 < info.size() && info[i] != '>'; i += 2) {
    const int hi = HexValue(info[i]), lo = HexValue(info[i + 1]);
    if (hi < 0 || lo < 0) return {};
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                          static_cast<unsigned char>(bytes[i + 1])));
  if (!units.empty() && units[0] == 0xFEFF) units.erase(units.begin());
  return units;
}

// Where " a " stands last in UNITS (the title's "FIRST a LAST"); npos when nowhere.
size_t LastRange(const std::vector<uint16_t>& units) {
  for (size_t i = units.size(); i-- > 2;)
    if (units[i] == ' ' && units[i - 1] == 'a' && units[i - 2] == ' ') return i - 2;
  return std::string::npos;
}

// The joined title: the first part's up to its last invoice, then " a " and the last part's
// last invoice when that is another one.
std::vector<uint16_t> JoinedTitle(const std::vector<uint16_t>& first,
                                  const std::vector<uint16_t>& last) {
  std::vector<uint16_t> title = first;
  if (const size_t range = LastRange(title); range != std::string::npos) title.resize(range);
  std::vector<uint16_t> last_number;
  if (const size_t range = LastRange(last); range != std::string::npos) {
    last_number.assign(last.begin() + range + 3, last.end());
  } else {
    const auto blank = std::find(last.rbegin(), last.rend(), uint16_t{' '});
    last_number.assign(blank.base(), last.end());
  }
  if (!last_number.empty() &&
      (title.size() < last_number.size() ||
       !std::equal(last_number.begin(), last_number.end(), title.end() - last_number.size()))) {
    for (const char c : std::string_view(" a ")) title.push_back(static_cast<uint16_t>(c));
    title.insert(title.end(), last_number.begin(), last_number.end());
  }
  return title;
}

std::string Hex(const std::vector<uint16_t>& units) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (const uint16_t u : units)
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(u >> shift) & 15]);
  out.push_back('>');
  return out;
}

// Reads PART's cross-reference table, trailer, catalog, page tree and information.
bool OpenPart(Part* part, std::string* error) {
  auto bad = [&](const std::string& why) {
    *error = "cannot join " + part->path + ": " + why;
    return false;
  };
  part->fd = ::open(part->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (part->fd < 0) return bad(fvn::runtime::FileErrorText(errno));
  const off_t size = ::lseek(part->fd, 0, SEEK_END);
  if (size < 64) return bad("not a PDF of this system's writer");
  std::string tail;
  const uint64_t tail_at = size > 1024 ? size - 1024 : 0;
  if (!ReadAt(part->fd, tail_at, size - tail_at, &tail)) return bad("cannot read it");
  const long long xref = IntAfter(tail, "startxref\n");
  if (xref < 0 || xref >= size) return bad("no cross-reference table");
  part->xref = static_cast<uint64_t>(xref);
  std::string head;
  if (!ReadAt(part->fd, part->xref, 64, &head) || head.rfind("xref\n0 ", 0) != 0)
    return bad("no classic cross-reference table");
  const long long count = IntAfter(head, "xref\n0 ");
  if (count < 2 || count > 100000000) return bad("a cross-reference table of no objects");
  const size_t first_entry = head.find('\n', 7) + 1;
  std::string table;
  if (!ReadAt(part->fd, part->xref + first_entry, count * 20, &table))
    return bad("a cut cross-reference table");
  part->offsets.assign(count, 0);
  for (long long i = 1; i < count; ++i) {
    const std::string_view entry(table.data() + i * 20, 20);
    if (entry[17] != 'n') continue;
    part->offsets[i] = std::strtoull(std::string(entry.substr(0, 10)).c_str(), nullptr, 10);
    if (part->offsets[i] >= part->xref) return bad("an object past its cross-reference table");
    part->order.push_back(static_cast<int>(i));
  }
  std::string trailer;
  if (!ReadAt(part->fd, part->xref + first_entry + count * 20,
              size - (part->xref + first_entry + count * 20), &trailer))
    return bad("no trailer");
  part->root = static_cast<int>(IntAfter(trailer, "/Root "));
  part->info = std::max(0, static_cast<int>(IntAfter(trailer, "/Info ")));
  if (part->root <= 0 || part->root >= count) return bad("no catalog");
  std::sort(part->order.begin(), part->order.end(),
            [&](int a, int b) { return part->offsets[a] < part->offsets[b]; });
  if (part->order.empty()) return bad("no objects");
  if (!ReadAt(part->fd, 0, part->offsets[part->order.front()], &part->header))
    return bad("cannot read its header");
  return true;
}

// The bytes of object NUMBER of PART (from "N 0 obj" to the line after "endobj").
bool ReadObject(const Part& part, size_t position, std::string* out) {
  const int number = part.order[position];
  const uint64_t start = part.offsets[number];
  const uint64_t end =
      position + 1 < part.order.size() ? part.offsets[part.order[position + 1]] : part.xref;
  // The objects are read in the order of the file: a megabyte at a time, not one read each.
  constexpr uint64_t kWindow = 1u << 20;
  if (start < part.window_at || end > part.window_at + part.window.size()) {
    if (end - start > kWindow) return ReadAt(part.fd, start, end - start, out);
    part.window_at = start;
    if (!ReadAt(part.fd, start, std::min(kWindow, part.xref - start), &part.window)) {
      part.window.clear();
      return false;
    }
  }
  out->assign(part.window, start - part.window_at, end - start);
  return true;
}

// Reads the catalog, the page tree and the information of PART.
bool ReadDocument(Part* part, std::string* error) {
  auto bad = [&](const std::string& why) {
    *error = "cannot join " + part->path + ": " + why;
    return false;
  };
  std::string catalog, tree, info;
  for (size_t p = 0; p < part->order.size(); ++p) {
    const int number = part->order[p];
    std::string* into = number == part->root ? &catalog : number == part->info ? &info : nullptr;
    if (into == nullptr) continue;
    if (!ReadObject(*part, p, into)) return bad("cannot read an object");
  }
  part->tree = static_cast<int>(IntAfter(catalog, "/Pages "));
  if (!fvn::output::ReadPartFonts(catalog, &part->fonts)) return bad("its fonts cannot be read");
  part->version_1_6 = catalog.find("/Version /1.6") != std::string::npos;
  part->title = TitleOf(info);
  for (size_t p = 0; p < part->order.size(); ++p) {
    if (part->order[p] != part->tree) continue;
    if (!ReadObject(*part, p, &tree)) return bad("cannot read its page tree");
  }
  const size_t kids = tree.find("/Kids [");
  if (part->tree <= 0 || kids == std::string::npos) return bad("no page tree");
  part->kids = References(std::string_view(tree).substr(kids, tree.find(']', kids) - kids));
  if (part->kids.empty()) return bad("no pages");
  return true;
}

// The joined document as it is written: objects numbered from 1 in the order written, and
// their offsets for the cross-reference table.
class Output {
 public:
  explicit Output(fvn::runtime::NewFile* file) : file_(file) {}

  int Reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
  }
  uint64_t offset() const { return written_ + buffer_.size(); }
  void Start(int object) { offsets_[object] = offset(); }
  // OBJECT is not written after all: its number becomes a free entry.
  void Unuse(int object) { offsets_[object] = 0; }
  std::string& buffer() { return buffer_; }
  // The SIZE bytes written at OFFSET, from the buffer or back from the file.
  bool ReadBack(uint64_t offset, size_t size, std::string* out) const {
    out->clear();
    if (offset + size > this->offset()) return false;
    if (offset < written_) {
      const size_t from_file = static_cast<size_t>(std::min<uint64_t>(size, written_ - offset));
      if (!ReadAt(file_->fd(), offset, from_file, out)) return false;
      offset += from_file;
      size -= from_file;
    }
    if (size > 0) out->append(buffer_, static_cast<size_t>(offset - written_), size);
    return true;
  }
  bool MaybeFlush() { return buffer_.size() < (1u << 20) || Flush(); }
  bool Flush() {
    written_ += buffer_.size();
    const bool ok = file_->Write(buffer_);
    buffer_.clear();
    return ok;
  }
  bool Finish(int catalog, int info) {
    const uint64_t xref = offset();
    // Numbers left unused (an image kept once) are free entries, each naming the next.
    std::vector<size_t> free_numbers;
    for (size_t i = 1; i < offsets_.size(); ++i)
      if (offsets_[i] == 0) free_numbers.push_back(i);
    char entry[32];
    buffer_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n";
    std::snprintf(entry, sizeof entry, "%010llu 65535 f \n",
                  static_cast<unsigned long long>(free_numbers.empty() ? 0 : free_numbers[0]));
    buffer_.append(entry, 20);
    for (size_t i = 1, next_free = 1; i < offsets_.size(); ++i) {
      if (offsets_[i] == 0) {
        const size_t next = next_free < free_numbers.size() ? free_numbers[next_free] : 0;
        ++next_free;
        std::snprintf(entry, sizeof entry, "%010llu 00001 f \n",
                      static_cast<unsigned long long>(next));
      } else {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offsets_[i]));
      }
      buffer_.append(entry, 20);
      if (!MaybeFlush()) return false;
    }
    buffer_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " +
               std::to_string(catalog) + " 0 R /Info " + std::to_string(info) +
               " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return Flush();
  }

 private:
  fvn::runtime::NewFile* file_;
  std::string buffer_;
  uint64_t written_ = 0;
  std::vector<uint64_t> offsets_{0};
};

// Copies object OLD of PART, read into BYTES, as object NEW with its references renumbered,
// into OUT; the new numbers it refers to are marked in REFERENCED.
bool CopyObject(const Part& part, const std::string& bytes, int new_number, std::string* out,
                std::vector<char>* referenced) {
  const size_t body = bytes.find(" obj\n");
  if (body == std::string::npos) return false;
  size_t text_end = bytes.find(">>\nstream\n", body);
  text_end = text_end == std::string::npos ? bytes.size() : text_end;
  out->append(std::to_string(new_number));
  out->append(" 0");
  if (!Renumber(std::string_view(bytes).substr(body, text_end - body), part.renumbered, out,
                referenced))
    return false;
  out->append(bytes, text_end, std::string::npos);
  return true;
}

// The body of an object's bytes: what stands between "N 0 obj\n" and "endobj".
std::string_view Body(std::string_view bytes) {
  const size_t start = bytes.find(" obj\n");
  const size_t end = bytes.rfind("endobj");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start + 5)
    return {};
  return bytes.substr(start + 5, end - start - 5);
}

// TEXT without its references' numbers and without the six capitals of a subset's name after
// NAME_KEY: what two parts' dictionaries of the same face have in common.
std::string Plain(std::string_view text, std::string_view name_key) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, name_key.size()) == name_key) {
      out.append(name_key);
      i += name_key.size();
      if (text.size() >= i + 7 && text[i + 6] == '+' &&
          std::all_of(text.begin() + i, text.begin() + i + 6,
                      [](char c) { return c >= 'A' && c <= 'Z'; }))
        i += 7;
      continue;
    }
    const bool starts = text[i] >= '0' && text[i] <= '9' && (i == 0 || IsDelimiter(text[i - 1]));
    size_t j = i;
    while (starts && j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (starts && text.substr(j, 4) == " 0 R") {
      out.append("R");
      i = j + 4;
    } else {
      out.append(text.substr(i, std::max<size_t>(j - i, 1)));
      i = std::max(j, i + 1);
    }
  }
  return out;
}

// TEXT with the name after NAME_KEY given the subset's capitals TAG ("ABCDEF+", or "" for a
// whole program) in place of any it had.
std::string Retagged(std::string text, std::string_view name_key, const std::string& tag) {
  const size_t at = text.find(name_key);
  if (at == std::string::npos) return text;
  size_t i = at + name_key.size();
  if (text.size() >= i + 7 && text[i + 6] == '+' &&
      std::all_of(text.begin() + i, text.begin() + i + 6,
                  [](char c) { return c >= 'A' && c <= 'Z'; }))
    text.erase(i, 7);
  text.insert(i, tag);
  return text;
}

// An object's bytes without the number of the resource dictionary it names.
std::string Unresourced(std::string_view bytes) {
  std::string out(bytes);
  const size_t at = out.find("/Resources ");
  if (at == std::string::npos) return out;
  size_t j = at + 11;
  while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
  out.erase(at + 11, j - at - 11);
  return out;
}

// One face for the whole document: the numbers of its four objects, the first part's font
// dictionary and descriptor to write them from, the face's file as read, and the codes of every
// part.
struct SharedFace {
  int font = 0, descriptor = 0, program = 0, unicode = 0;
  std::string dict, descriptor_dict;                         // the first part's bodies
  int old_descriptor = 0, old_unicode = 0, old_program = 0;  // their numbers in that part
  std::string plain_dict, plain_descriptor;  // without numbers and capitals, to compare with
  std::string bytes;                         // the font file
  fvn::output::PartFont codes;
};

}  // namespace

struct PdfJoin::State {
  std::string output;
  int copies = 1;
  fvn::runtime::NewFile file;
  std::unique_ptr<Output> out;
  int catalog = 0, tree = 0;
  bool version_1_6 = false;
  std::vector<int> kids;
  std::vector<uint16_t> first_title, last_title;
  std::string first_info;  // the first part's information dictionary
  int parts = 0;
  std::string error;
  int system_error = 0;
  // The faces shared, in the order first met, by what identifies them.
  std::vector<SharedFace> faces;
  std::map<std::string, size_t> face_index;
  std::map<std::string, bool> face_unusable;  // a face whose file is not the parts' any more
  // The images and forms copied, by a hash of their renumbered bytes after the number (a
  // form's without its resources' number, with what the names it shows stand for): each one's
  // number, and where those bytes are in the output, to compare a match with.
  struct Kept {
    int number = 0;
    uint64_t offset = 0;
    size_t size = 0;
    std::string signature;
  };
  std::unordered_multimap<size_t, Kept> kept;
  std::string earlier, content;

  // Whether the object BYTES of PART is an image or a form that another part's may stand for;
  // for a form, SIGNATURE says what each font and image it shows stands for in the joined
  // document, from PART's resources.
  bool Shareable(Part* part, const std::string& bytes, std::string* signature) {
    signature->clear();
    const size_t dict_end = bytes.find(">>\nstream\n");
    if (dict_end == std::string::npos) return false;
    const std::string_view dict = std::string_view(bytes).substr(0, dict_end);
    if (dict.find("/Subtype /Image") != std::string_view::npos) return true;
    if (dict.find("/Subtype /Form") == std::string_view::npos) return false;
    const long long resources = IntAfter(dict, "/Resources ");
    if (resources <= 0) return false;
    if (part->resources_object != resources && !ReadResources(part, resources)) return false;
    const size_t data = dict_end + 10, data_end = bytes.rfind("\nendstream");
    if (data_end == std::string::npos || data_end < data ||
        !fvn::output::Inflate(std::string_view(bytes).substr(data, data_end - data), &content,
                              64u << 20))
      return false;
    std::vector<std::string> names;
    for (size_t i = 0; (i = content.find('/', i)) != std::string::npos;) {
      size_t j = i + 1;
      while (j < content.size() && std::isalnum(static_cast<unsigned char>(content[j]))) ++j;
      names.push_back(content.substr(i, j - i));
      i = j;
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
      const auto found = part->resource_names.find(name);
      if (found == part->resource_names.end()) continue;  // an operand, not a resource
      const int target =
          found->second > 0 && found->second < static_cast<int>(part->renumbered.size())
              ? part->renumbered[found->second]
              : 0;
      if (target == 0) return false;
      *signature += "\n" + name + " " + std::to_string(target);
    }
    return true;
  }

  // Reads PART's resource dictionary RESOURCES: the object each name stands for.
  static bool ReadResources(Part* part, long long resources) {
    part->resources_object = resources;
    part->resource_names.clear();
    std::string bytes;
    size_t position = 0;
    while (position < part->order.size() && part->order[position] != resources) ++position;
    if (position == part->order.size() || !ReadObject(*part, position, &bytes)) return false;
    for (size_t i = 0; (i = bytes.find('/', i)) != std::string::npos;) {
      size_t j = i + 1;
      while (j < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[j]))) ++j;
      const std::string name = bytes.substr(i, j - i);
      const std::vector<int> refs = References(std::string_view(bytes).substr(j, 16));
      if (!refs.empty() && bytes.compare(j, 1, " ") == 0 &&
          bytes.compare(j + 1 + std::to_string(refs[0]).size(), 4, " 0 R") == 0)
        part->resource_names[name] = refs[0];
      i = j;
    }
    return true;
  }
  std::vector<char> referenced;  // by new number: an object copied so far refers to it
  // For further copies: each part's path, its page objects' places and its renumbering.
  struct Pages {
    std::string path;
    std::vector<std::pair<uint64_t, uint64_t>> places;  // offset and size of each page object
    std::vector<int> renumbered;
  };
  std::vector<Pages> for_copies;
  std::string bytes, copied;

  bool Fail(const std::string& why, int err = 0) {
    if (error.empty()) {
      error = why;
      system_error = err;
    }
    return false;
  }
  bool WriteFailed() {
    return Fail(
        "cannot write " + file.failed_path() + ": " + fvn::runtime::FileErrorText(file.error()),
        file.error());
  }

  // Leaves PART's fonts whose faces can be shared behind, their references going to the shared
  // ones, and marks in DROP what is left behind.
  bool ShareFonts(Part* part, std::vector<char>* drop) {
    std::vector<int> position(part->offsets.size(), -1);
    for (size_t p = 0; p < part->order.size(); ++p) position[part->order[p]] = static_cast<int>(p);
    auto read = [&](long long number, std::string* into) {
      return number > 0 && number < static_cast<long long>(position.size()) &&
             position[number] >= 0 && ReadObject(*part, position[number], into);
    };
    for (const fvn::output::PartFont& font : part->fonts) {
      std::string dict, descriptor;
      if (!read(font.object, &dict))
        return Fail("cannot join " + part->path + ": no font " + std::to_string(font.object));
      const std::string_view dict_body = Body(dict);
      const long long old_descriptor = IntAfter(dict_body, "/FontDescriptor ");
      const long long old_unicode = IntAfter(dict_body, "/ToUnicode ");
      if (!read(old_descriptor, &descriptor) || old_unicode <= 0 ||
          old_unicode >= static_cast<long long>(position.size()) || position[old_unicode] < 0)
        return Fail("cannot join " + part->path + ": a font without its descriptor");
      const std::string_view descriptor_body = Body(descriptor);
      long long old_program = IntAfter(descriptor_body, "/FontFile2 ");
      if (old_program < 0) old_program = IntAfter(descriptor_body, "/FontFile3 ");
      if (old_program <= 0 || old_program >= static_cast<long long>(position.size()) ||
          position[old_program] < 0)
        return Fail("cannot join " + part->path + ": a font without its program");
      const std::string plain_dict = Plain(dict_body, "/BaseFont /");
      const std::string plain_descriptor = Plain(descriptor_body, "/FontName /");
      const std::string key = font.file + '\n' + std::to_string(font.index) + '\n' +
                              std::to_string(font.bytes) + '\n' + std::to_string(font.sum) + '\n' +
                              plain_dict;
      if (face_unusable.count(key)) continue;
      auto found = face_index.find(key);
      if (found == face_index.end()) {
        SharedFace face;
        // The file is read once, now: the program written at the end is cut from the very
        // bytes the parts read.
        if (!fvn::output::ReadFontFile(font, &face.bytes)) {
          face_unusable[key] = true;
          continue;
        }
        face.font = out->Reserve();
        face.descriptor = out->Reserve();
        face.program = out->Reserve();
        face.unicode = out->Reserve();
        face.dict = dict_body;
        face.descriptor_dict = descriptor_body;
        face.old_descriptor = static_cast<int>(old_descriptor);
        face.old_unicode = static_cast<int>(old_unicode);
        face.old_program = static_cast<int>(old_program);
        face.plain_dict = plain_dict;
        face.plain_descriptor = plain_descriptor;
        face.codes = font;
        found = face_index.emplace(key, faces.size()).first;
        faces.push_back(std::move(face));
      } else {
        SharedFace& face = faces[found->second];
        bool same = face.plain_descriptor == plain_descriptor;
        for (size_t c = 0; c < 256 && same; ++c)
          same = !font.used[c] || !face.codes.used[c] || font.glyph[c] == face.codes.glyph[c];
        // A part whose face differs after all keeps its own font.
        if (!same) continue;
        for (size_t c = 0; c < 256; ++c) {
          if (!font.used[c]) continue;
          face.codes.used[c] = true;
          face.codes.glyph[c] = font.glyph[c];
        }
      }
      const SharedFace& face = faces[found->second];
      for (const long long n :
           {static_cast<long long>(font.object), old_descriptor, old_unicode, old_program})
        (*drop)[static_cast<size_t>(n)] = 1;
      part->renumbered[static_cast<size_t>(font.object)] = face.font;
    }
    return true;
  }

  // Writes the shared faces: each font dictionary and descriptor as the first part wrote them,
  // with the new numbers and the new subset's name, its program and its Unicode map.
  bool WriteFaces() {
    std::string& b = out->buffer();
    for (size_t k = 0; k < faces.size(); ++k) {
      SharedFace& face = faces[k];
      std::string program, tag;
      bool cff = false;
      if (!fvn::output::SharedProgram(face.bytes, face.codes, static_cast<uint32_t>(k), &program,
                                      &tag, &cff))
        return Fail("cannot embed the font " + face.codes.file);
      std::vector<int> map(std::max({face.old_descriptor, face.old_unicode, face.old_program}) + 1,
                           0);
      map[face.old_descriptor] = face.descriptor;
      map[face.old_unicode] = face.unicode;
      std::string text;
      out->Start(face.font);
      b += std::to_string(face.font) + " 0 obj\n";
      if (!Renumber(face.dict, map, &text)) return Fail("cannot join a font's dictionary");
      b += Retagged(text, "/BaseFont /", tag);
      b += "endobj\n";
      std::vector<int> descriptor_map(face.old_program + 1, 0);
      descriptor_map[face.old_program] = face.program;
      text.clear();
      out->Start(face.descriptor);
      b += std::to_string(face.descriptor) + " 0 obj\n";
      if (!Renumber(face.descriptor_dict, descriptor_map, &text))
        return Fail("cannot join a font's descriptor");
      b += Retagged(text, "/FontName /", tag);
      b += "endobj\n";
      out->Start(face.program);
      if (!fvn::output::AppendStreamObject(&b, face.program, program,
                                           cff ? std::string(" /Subtype /OpenType")
                                               : " /Length1 " + std::to_string(program.size())))
        return Fail("cannot compress a font program");
      out->Start(face.unicode);
      if (!fvn::output::AppendStreamObject(&b, face.unicode,
                                           fvn::output::ToUnicodeMap(face.codes.used), ""))
        return Fail("cannot compress a font's Unicode map");
      face.bytes.clear();
      face.bytes.shrink_to_fit();
      if (!out->MaybeFlush()) return WriteFailed();
    }
    return true;
  }
};

PdfJoin::PdfJoin(std::string output, int copies) : state_(std::make_unique<State>()) {
  state_->output = std::move(output);
  state_->copies = std::max(copies, 1);
}

PdfJoin::~PdfJoin() = default;

int PdfJoin::parts() const { return state_->parts; }
const std::string& PdfJoin::error() const { return state_->error; }
int PdfJoin::system_error() const { return state_->system_error; }

bool PdfJoin::Add(const std::string& path) {
  State& s = *state_;
  if (!s.error.empty()) return false;
  Part part;
  part.path = path;
  std::string why;
  if (!OpenPart(&part, &why) || !ReadDocument(&part, &why)) return s.Fail(why);
  if (!s.out) {
    if (!s.file.Create(s.output)) return s.WriteFailed();
    s.out = std::make_unique<Output>(&s.file);
    s.catalog = s.out->Reserve();
    s.tree = s.out->Reserve();
    s.out->buffer() = part.header;
  }
  Output& out = *s.out;
  ++s.parts;
  s.version_1_6 = s.version_1_6 || part.version_1_6;
  if (s.parts == 1) {
    s.first_title = part.title;
    for (size_t p = 0; p < part.order.size(); ++p)
      if (part.order[p] == part.info && !ReadObject(part, p, &s.first_info))
        return s.Fail("cannot join " + part.path + ": an object cannot be read");
  }
  s.last_title = part.title;
  part.renumbered.assign(part.offsets.size(), 0);
  std::vector<char> drop(part.offsets.size(), 0);
  if (!s.ShareFonts(&part, &drop)) return false;
  auto left_behind = [&](int number) {
    return number == part.root || number == part.tree || number == part.info || drop[number];
  };
  for (const int number : part.order)
    if (!left_behind(number)) part.renumbered[number] = out.Reserve();
  part.renumbered[part.tree] = s.tree;
  auto failed = [&] { return s.Fail("cannot join " + part.path + ": an object cannot be read"); };
  for (size_t p = 0; p < part.order.size(); ++p) {
    const int number = part.order[p];
    if (left_behind(number)) continue;
    const int new_number = part.renumbered[number];
    s.copied.clear();
    if (!ReadObject(part, p, &s.bytes) ||
        !CopyObject(part, s.bytes, new_number, &s.copied, &s.referenced))
      return failed();
    // An image or a form an earlier part showed too is kept once, unless something copied
    // already refers to this part's own.
    std::string signature;
    if (s.Shareable(&part, s.bytes, &signature)) {
      const size_t after_number = s.copied.find(" 0 obj\n");
      const std::string same =
          Unresourced(std::string_view(s.copied).substr(after_number)) + signature;
      const size_t hash = std::hash<std::string>()(same);
      const bool referred =
          static_cast<size_t>(new_number) < s.referenced.size() && s.referenced[new_number];
      int kept = 0;
      for (auto [at, end] = s.kept.equal_range(hash); at != end && !referred && kept == 0; ++at) {
        const State::Kept& earlier = at->second;
        if (!out.ReadBack(earlier.offset, earlier.size, &s.earlier))
          return s.Fail("cannot read back " + s.file.temp_path(), errno);
        if (Unresourced(s.earlier) + earlier.signature == same) kept = earlier.number;
      }
      if (kept != 0) {
        part.renumbered[number] = kept;
        out.Unuse(new_number);
        continue;
      }
      s.kept.emplace(hash, State::Kept{new_number, out.offset() + after_number,
                                       s.copied.size() - after_number, signature});
    }
    out.Start(new_number);
    out.buffer() += s.copied;
    if (!out.MaybeFlush()) return s.WriteFailed();
  }
  State::Pages pages;
  std::vector<char> is_page(part.offsets.size(), 0);
  for (const int kid : part.kids) {
    if (kid <= 0 || kid >= static_cast<int>(part.renumbered.size()) || part.renumbered[kid] == 0)
      return failed();
    s.kids.push_back(part.renumbered[kid]);
    is_page[kid] = 1;
  }
  if (s.copies > 1) {
    pages.path = part.path;
    for (size_t p = 0; p < part.order.size(); ++p) {
      const int number = part.order[p];
      if (!is_page[number]) continue;
      const uint64_t end = p + 1 < part.order.size() ? part.offsets[part.order[p + 1]] : part.xref;
      pages.places.push_back({part.offsets[number], end - part.offsets[number]});
    }
    pages.renumbered = std::move(part.renumbered);
    s.for_copies.push_back(std::move(pages));
  }
  return true;
}

bool PdfJoin::Finish() {
  State& s = *state_;
  if (!s.error.empty()) return false;
  if (!s.out) return s.Fail("no parts to join");
  Output& out = *s.out;
  if (!s.WriteFaces()) return false;
  // Further copies: each page object again under a number of its own, showing the same
  // content and resources, so that every page has one place in the tree.
  for (int copy = 2; copy <= s.copies; ++copy) {
    for (const State::Pages& pages : s.for_copies) {
      Part part;
      part.path = pages.path;
      part.renumbered = pages.renumbered;
      part.fd = ::open(part.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (part.fd < 0)
        return s.Fail("cannot join " + part.path + ": " + fvn::runtime::FileErrorText(errno));
      for (const auto& [offset, size] : pages.places) {
        const int again = out.Reserve();
        out.Start(again);
        if (!ReadAt(part.fd, offset, size, &s.bytes) ||
            !CopyObject(part, s.bytes, again, &out.buffer(), nullptr))
          return s.Fail("cannot join " + part.path + ": an object cannot be read");
        s.kids.push_back(again);
        if (!out.MaybeFlush()) return s.WriteFailed();
      }
    }
  }
  std::string& b = out.buffer();
  out.Start(s.tree);
  b += std::to_string(s.tree) + " 0 obj\n<< /Type /Pages /Count " + std::to_string(s.kids.size()) +
       " /Kids [";
  for (size_t i = 0; i < s.kids.size(); ++i) {
    b.push_back(i % 10 ? ' ' : '\n');
    b += std::to_string(s.kids[i]) + " 0 R";
    if (!out.MaybeFlush()) return s.WriteFailed();
  }
  b += "] >>\nendobj\n";
  out.Start(s.catalog);
  b += std::to_string(s.catalog) + " 0 obj\n<< /Type /Catalog /Pages " + std::to_string(s.tree) +
       (s.version_1_6 ? " 0 R /Version /1.6 >>\nendobj\n" : " 0 R >>\nendobj\n");
  // The information of the first part, with the title of the whole.
  const std::string& info = s.first_info;
  const int info_object = out.Reserve();
  out.Start(info_object);
  b += std::to_string(info_object) + " 0 obj\n<<";
  if (!s.first_title.empty()) b += " /Title " + Hex(JoinedTitle(s.first_title, s.last_title));
  const size_t rest =
      info.find("/Author ") != std::string::npos ? info.find("/Author ") : info.find("/Producer ");
  const size_t end = info.rfind(">>");
  if (rest != std::string::npos && end != std::string::npos && end > rest)
    b += " " + info.substr(rest, end - rest);
  else
    b += " ";
  b += ">>\nendobj\n";
  if (!out.Finish(s.catalog, info_object) || !s.file.Commit(true)) return s.WriteFailed();
  s.file.Close();
  return true;
}

}  // namespace refhost::host_main
