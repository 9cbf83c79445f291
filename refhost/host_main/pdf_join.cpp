// Joining the parts' PDFs: each part is read through its cross-reference table; its catalog, page
// tree and information dictionary are left behind, every other object is copied in the order of
// the file under a new number, with the references in its dictionary renumbered and its stream's
// bytes untouched. The pages of every part hang from one new page tree.
#include "refhost/host_main/pdf_join.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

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
  std::vector<int> kids;        // the part's pages, in order
  std::vector<uint16_t> title;  // UTF-16 code units of /Title
  std::vector<int> order;       // object numbers in the order of the file
  std::vector<int> renumbered;  // new number by old; 0 for the objects left behind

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

// TEXT with every reference "N 0 R" replaced through MAP (new number by old).
bool Renumber(std::string_view text, const std::vector<int>& map, std::string* out) {
  for (size_t i = 0; i < text.size();) {
    const bool starts = text[i] >= '0' && text[i] <= '9' && (i == 0 || IsDelimiter(text[i - 1]));
    if (!starts) {
      out->push_back(text[i++]);
      continue;
    }
    size_t j = i;
    long long n = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0');
    if (text.substr(j, 4) == " 0 R" && (j + 4 == text.size() || IsDelimiter(text[j + 4]))) {
      if (n <= 0 || n >= static_cast<long long>(map.size()) || map[n] == 0) return false;
      out->append(std::to_string(map[n]));
      out->append(" 0 R");
      i = j + 4;
    } else {
      out->append(text.substr(i, j - i));
      i = j;
    }
  }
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
  const uint64_t end =
      position + 1 < part.order.size() ? part.offsets[part.order[position + 1]] : part.xref;
  return ReadAt(part.fd, part.offsets[number], end - part.offsets[number], out);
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
  std::string& buffer() { return buffer_; }
  bool MaybeFlush() { return buffer_.size() < (1u << 20) || Flush(); }
  bool Flush() {
    written_ += buffer_.size();
    const bool ok = file_->Write(buffer_);
    buffer_.clear();
    return ok;
  }
  bool Finish(int catalog, int info) {
    const uint64_t xref = offset();
    buffer_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t i = 1; i < offsets_.size(); ++i) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                    static_cast<unsigned long long>(offsets_[i]));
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

// Copies object OLD of PART, read into BYTES, as object NEW with its references renumbered.
bool CopyObject(const Part& part, const std::string& bytes, int new_number, Output* out) {
  const size_t body = bytes.find(" obj\n");
  if (body == std::string::npos) return false;
  size_t text_end = bytes.find(">>\nstream\n", body);
  text_end = text_end == std::string::npos ? bytes.size() : text_end;
  std::string& b = out->buffer();
  b += std::to_string(new_number);
  b += " 0";
  if (!Renumber(std::string_view(bytes).substr(body, text_end - body), part.renumbered, &b))
    return false;
  b.append(bytes, text_end, std::string::npos);
  return true;
}

}  // namespace

bool JoinPdfs(const std::vector<std::string>& paths, int copies, const std::string& output,
              std::string* error, int* system_error) {
  if (system_error) *system_error = 0;
  if (paths.empty()) {
    *error = "no parts to join";
    return false;
  }
  copies = std::max(copies, 1);
  std::vector<Part> parts(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    parts[k].path = paths[k];
    if (!OpenPart(&parts[k], error) || !ReadDocument(&parts[k], error)) return false;
  }
  fvn::runtime::NewFile file;
  if (!file.Create(output)) {
    if (system_error) *system_error = file.error();
    *error =
        "cannot write " + file.failed_path() + ": " + fvn::runtime::FileErrorText(file.error());
    return false;
  }
  Output out(&file);
  const int catalog = out.Reserve(), tree = out.Reserve();
  out.buffer() = parts[0].header;
  bool version_1_6 = false;
  std::vector<int> kids;
  std::string bytes;
  auto failed = [&](const Part& part) {
    if (error->empty()) *error = "cannot join " + part.path + ": an object cannot be read";
    return false;
  };
  for (Part& part : parts) {
    version_1_6 = version_1_6 || part.version_1_6;
    part.renumbered.assign(part.offsets.size(), 0);
    for (const int number : part.order)
      if (number != part.root && number != part.tree && number != part.info)
        part.renumbered[number] = out.Reserve();
    part.renumbered[part.tree] = tree;
    for (size_t p = 0; p < part.order.size(); ++p) {
      const int number = part.order[p];
      if (number == part.root || number == part.tree || number == part.info) continue;
      out.Start(part.renumbered[number]);
      if (!ReadObject(part, p, &bytes) || !CopyObject(part, bytes, part.renumbered[number], &out))
        return failed(part);
      if (!out.MaybeFlush()) break;
    }
    for (const int kid : part.kids) {
      if (kid <= 0 || kid >= static_cast<int>(part.renumbered.size()) || part.renumbered[kid] == 0)
        return failed(part);
      kids.push_back(part.renumbered[kid]);
    }
  }
  // Further copies: each page object again under a number of its own, showing the same
  // content and resources, so that every page has one place in the tree.
  for (int copy = 2; copy <= copies; ++copy) {
    for (Part& part : parts) {
      std::vector<char> is_page(part.offsets.size(), 0);
      for (const int kid : part.kids) is_page[kid] = 1;
      for (size_t p = 0; p < part.order.size(); ++p) {
        if (!is_page[part.order[p]]) continue;
        const int again = out.Reserve();
        out.Start(again);
        if (!ReadObject(part, p, &bytes) || !CopyObject(part, bytes, again, &out))
          return failed(part);
        kids.push_back(again);
        if (!out.MaybeFlush()) break;
      }
    }
  }
  std::string& b = out.buffer();
  out.Start(tree);
  b += std::to_string(tree) + " 0 obj\n<< /Type /Pages /Count " + std::to_string(kids.size()) +
       " /Kids [";
  for (size_t i = 0; i < kids.size(); ++i) {
    b.push_back(i % 10 ? ' ' : '\n');
    b += std::to_string(kids[i]) + " 0 R";
    if (!out.MaybeFlush()) break;
  }
  b += "] >>\nendobj\n";
  out.Start(catalog);
  b += std::to_string(catalog) + " 0 obj\n<< /Type /Catalog /Pages " + std::to_string(tree) +
       (version_1_6 ? " 0 R /Version /1.6 >>\nendobj\n" : " 0 R >>\nendobj\n");
  // The information of the first part, with the title of the whole.
  std::string info;
  for (size_t p = 0; p < parts[0].order.size(); ++p)
    if (parts[0].order[p] == parts[0].info && !ReadObject(parts[0], p, &info))
      return failed(parts[0]);
  const int info_object = out.Reserve();
  out.Start(info_object);
  b += std::to_string(info_object) + " 0 obj\n<<";
  if (!parts[0].title.empty())
    b += " /Title " + Hex(JoinedTitle(parts[0].title, parts.back().title));
  const size_t rest =
      info.find("/Author ") != std::string::npos ? info.find("/Author ") : info.find("/Producer ");
  const size_t end = info.rfind(">>");
  if (rest != std::string::npos && end != std::string::npos && end > rest)
    b += " " + info.substr(rest, end - rest);
  else
    b += " ";
  b += ">>\nendobj\n";
  if (!out.Finish(catalog, info_object) || !file.Commit(true)) {
    if (system_error) *system_error = file.error();
    *error =
        "cannot write " + file.failed_path() + ": " + fvn::runtime::FileErrorText(file.error());
    return false;
  }
  file.Close();
  return true;
}

}  // namespace refhost::host_main
