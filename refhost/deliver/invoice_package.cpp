// The ZIP of the electronic invoice, made in memory with libzip.
#include "refhost/deliver/invoice_package.h"

#include <zip.h>

#include <cstdio>
#include <memory>

namespace refhost::deliver {
namespace {

std::string Digits(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

std::string AnnexStem(const std::string& company_nit, const std::string& provider_code,
                      const std::string& year, const std::string& number) {
  const std::string nit = Digits(company_nit.substr(0, company_nit.find('-')));
  std::string yy = PadLeft(Digits(year), 2);
  yy = yy.substr(yy.size() - 2);
  // The number's value modulo 16^8, digit by digit, so that no length of number overflows.
  unsigned long long value = 0;
  for (char c : Digits(number)) value = (value * 10 + static_cast<unsigned>(c - '0')) % 0x100000000ULL;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08llx", value);
  return PadLeft(nit, 10) + PadLeft(Digits(provider_code), 3).substr(0, 3) + yy + hex;
}

PackageNames NamesFor(const std::string& stem) {
  return {"z" + stem + ".zip", "ad" + stem + ".xml", "ad" + stem + ".pdf"};
}

std::optional<std::string> MakePackage(const PackageNames& names, const std::string& pdf,
                                       const std::string& xml, std::string* error) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (buffer == nullptr) {
    *error = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return std::nullopt;
  }
  // The archive writes into BUFFER; keep it alive past zip_close to read the result back.
  zip_source_keep(buffer);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> hold(buffer, zip_source_free);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
  if (archive == nullptr) {
    *error = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return std::nullopt;
  }
  zip_error_fini(&ze);
  auto add = [&](const std::string& name, const std::string& bytes) {
    zip_source_t* s = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (s == nullptr) return false;
    if (zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(s);
      return false;
    }
    return true;
  };
  if (!add(names.pdf, pdf) || !add(names.xml, xml) || zip_close(archive) < 0) {
    *error = zip_strerror(archive);
    zip_discard(archive);
    return std::nullopt;
  }
  zip_stat_t st;
  if (zip_source_open(buffer) < 0 || zip_source_stat(buffer, &st) < 0) {
    *error = zip_error_strerror(zip_source_error(buffer));
    return std::nullopt;
  }
  std::string out(st.size, '\0');
  const zip_int64_t n = zip_source_read(buffer, out.data(), st.size);
  zip_source_close(buffer);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
    *error = "the package could not be read back";
    return std::nullopt;
  }
  return out;
}

}  // namespace refhost::deliver
