// The files of a run's captured pages, in page order, as the preview and the printer read them,
// and the one place their names are made: the capture writes FOLDER/page-000001.wmf,
// page-000002.wmf, ..., and a list of such names is held as the prefix and a count, so a long
// run's list costs nothing per page; any other list is held as its names.
#ifndef FVN27_PLATFORM_PAGE_PAGE_FILES_H
#define FVN27_PLATFORM_PAGE_PAGE_FILES_H

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fvn::report {

// The common part of the names of the pages captured into FOLDER ("FOLDER/page-").
inline std::string PageFilePrefix(std::string_view folder) {
  return folder.empty() ? std::string("page-") : std::string(folder) + "/page-";
}

// The name of page N (1-based) under PREFIX: PREFIX followed by N in six digits (more when N
// needs them) and ".wmf".
inline std::string NumberedPageFile(std::string_view prefix, std::size_t n) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%06zu", n);
  return std::string(prefix) + digits + ".wmf";
}

// The name of exported page K: BASE followed by K in three digits or more and ".wmf".
inline std::string ExportedPageFile(std::string_view base, long k) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03ld", k);
  return std::string(base) + digits + ".wmf";
}

class PageFiles {
 public:
  PageFiles() = default;
  PageFiles(std::vector<std::string> files) : listed_(std::move(files)) {}  // NOLINT: a list
  PageFiles(std::initializer_list<std::string> files) : listed_(files) {}

  // PREFIX followed by 1..COUNT in six digits and ".wmf": the capture's own names.
  static PageFiles Numbered(std::string prefix, std::size_t count) {
    PageFiles files;
    files.prefix_ = std::move(prefix);
    files.count_ = count;
    files.numbered_ = true;
    return files;
  }

  // Adds NAME at the end. While the names are the capture's own numbering from 1 on, the list
  // stays a prefix and a count; the first name that breaks it turns the list into names.
  void Append(std::string name) {
    if (empty()) {
      const auto at = name.rfind("page-");
      if (at != std::string::npos && NumberedPageFile(name.substr(0, at + 5), 1) == name) {
        *this = Numbered(name.substr(0, at + 5), 1);
        return;
      }
    } else if (numbered_) {
      if (NumberedPageFile(prefix_, count_ + 1) == name) {
        ++count_;
        return;
      }
      for (std::size_t i = 0; i < count_; ++i) listed_.push_back((*this)[i]);
      numbered_ = false;
      prefix_.clear();
      count_ = 0;
    }
    listed_.push_back(std::move(name));
  }

  // The same list with every name passed through CONVERT, which must keep ASCII digits and
  // ".wmf" as they are (as a change of text encoding does): a numbered list converts its prefix.
  template <typename Convert>
  PageFiles Map(Convert convert) const {
    if (numbered_) return Numbered(convert(prefix_), count_);
    PageFiles out;
    out.listed_.reserve(listed_.size());
    for (const std::string& name : listed_) out.listed_.push_back(convert(name));
    return out;
  }

  std::size_t size() const { return numbered_ ? count_ : listed_.size(); }
  bool empty() const { return size() == 0; }
  // Whether the list is held as a prefix and a count.
  bool numbered() const { return numbered_; }
  std::string operator[](std::size_t i) const {
    return numbered_ ? NumberedPageFile(prefix_, i + 1) : listed_[i];
  }

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;
    const_iterator(const PageFiles* files, std::size_t i) : files_(files), i_(i) {}
    std::string operator*() const { return (*files_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

   private:
    const PageFiles* files_;
    std::size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  std::vector<std::string> listed_;
  std::string prefix_;
  std::size_t count_ = 0;
  bool numbered_ = false;
};

}  // namespace fvn::report

#endif  // FVN27_PLATFORM_PAGE_PAGE_FILES_H
