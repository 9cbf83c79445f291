// Templates of invoice file names, and the staged files of a run published together.
#include "publish/invoice_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

namespace fvn::publish {
namespace {

constexpr std::string_view kFields[] = {"factura", "numero", "prefijo", "nit",
                                        "anio",    "mes",    "dia"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) {
  const auto u = static_cast<unsigned char>(c);
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0xC0;
}

// The longest run of digits: where it starts and how long it is.
std::pair<std::size_t, std::size_t> DigitRun(std::string_view s) {
  std::size_t best_at = s.size(), best = 0;
  for (std::size_t k = 0; k < s.size();) {
    if (!IsDigit(s[k])) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < s.size() && IsDigit(s[end])) ++end;
    if (end - k > best) {
      best = end - k;
      best_at = k;
    }
    k = end;
  }
  return {best_at, best};
}

std::string Safe(std::string value, bool* changed) {
  for (char& c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7F) {
      c = '_';
      *changed = true;
    }
  }
  if (value.empty() || value == "." || value == "..") {
    value = "_";
    *changed = true;
  }
  return value;
}

std::string TwoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string Value(std::string_view field, const InvoiceFields& f) {
  if (field == "factura") return f.factura;
  if (field == "numero") return NumberOf(f.factura);
  if (field == "prefijo") return PrefixOf(f.factura);
  if (field == "nit") return f.nit;
  if (f.year == 0) return "";
  if (field == "anio") {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", f.year);
    return buf;
  }
  if (field == "mes") return TwoDigits(f.month);
  return TwoDigits(f.day);
}

bool KnownField(std::string_view name) {
  for (std::string_view f : kFields)
    if (f == name) return true;
  return false;
}

// Makes the folders of PATH below FIXED that are not there (never following a link: a link
// among them is refused by mkdir's EEXIST and the later open).
int MakeFolders(const std::string& fixed, const std::string& folder) {
  if (folder.size() <= fixed.size()) return 0;
  std::size_t at = fixed.size();
  while (at < folder.size()) {
    std::size_t next = folder.find('/', at + 1);
    if (next == std::string::npos) next = folder.size();
    const std::string part = folder.substr(0, next);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    at = next;
  }
  return 0;
}

}  // namespace

bool IsFileTemplate(std::string_view tmpl) {
  for (std::size_t open = tmpl.find('{'); open != std::string_view::npos;
       open = tmpl.find('{', open + 1)) {
    const std::size_t close = tmpl.find('}', open);
    if (close == std::string_view::npos) return false;
    if (KnownField(tmpl.substr(open + 1, close - open - 1))) return true;
  }
  return false;
}

std::string NumberOf(std::string_view factura) {
  const auto [at, length] = DigitRun(factura);
  return std::string(factura.substr(at, length));
}

std::string PrefixOf(std::string_view factura) {
  const auto [at, length] = DigitRun(factura);
  std::string prefix;
  for (std::size_t k = 0; k < at && k < factura.size(); ++k)
    if (IsAlnum(factura[k])) prefix.push_back(factura[k]);
  return prefix;
}

std::string FillTemplate(std::string_view tmpl, const InvoiceFields& fields,
                         std::vector<std::string>* changed) {
  std::string out;
  for (std::size_t k = 0; k < tmpl.size();) {
    const std::size_t close = tmpl[k] == '{' ? tmpl.find('}', k) : std::string_view::npos;
    if (close != std::string_view::npos && KnownField(tmpl.substr(k + 1, close - k - 1))) {
      const std::string_view field = tmpl.substr(k + 1, close - k - 1);
      bool was_changed = false;
      out += Safe(Value(field, fields), &was_changed);
      if (was_changed && changed) changed->push_back(std::string(field));
      k = close + 1;
    } else {
      out.push_back(tmpl[k++]);
    }
  }
  return out;
}

std::string FixedFolder(std::string_view tmpl) {
  const std::size_t first = tmpl.find('{');
  const std::size_t slash = tmpl.substr(0, first).rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(tmpl.substr(0, slash));
}

int MakeFoldersBelow(const std::string& fixed, const std::string& path) {
  return MakeFolders(fixed, runtime::FolderOf(path));
}

int InvoiceFileSet::Start() { return staging_.Make(fixed_); }

std::string InvoiceFileSet::NextStagedName() {
  return staging_.path() + "/" + std::to_string(++counter_) + ".pdf";
}

void InvoiceFileSet::Add(const std::string& staged, const std::string& final_path) {
  files_.push_back({staged, final_path});
}

std::vector<InvoiceFileSet::Failure> InvoiceFileSet::Commit() {
  std::vector<Failure> failures;
  if (files_.empty()) return failures;
  // Every staged file is on disk before the first of them takes its name.
  runtime::SyncFileSystemOf(fixed_);
  std::set<std::string> folders;
  for (const auto& [staged, final_path] : files_) {
    const std::string folder = runtime::FolderOf(final_path);
    int err = MakeFolders(fixed_, folder);
    // A second name for the staged bytes (a link, or a copy where the staging folder lies on
    // another file system, which is then made durable on its own before its rename).
    struct stat from {}, to {};
    const bool same_disk = ::stat(staged.c_str(), &from) == 0 &&
                           ::stat(fixed_.c_str(), &to) == 0 && from.st_dev == to.st_dev;
    if (err == 0) err = runtime::LinkOrCopy(staged, final_path, !same_disk);
    if (err != 0) {
      failures.push_back({final_path, err});
      continue;
    }
    folders.insert(folder);
  }
  for (const std::string& folder : folders) runtime::SyncFolder(folder);
  files_.clear();
  return failures;
}

}  // namespace fvn::publish
