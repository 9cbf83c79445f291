// The options of fvn27-host deliver and whether each takes a value. The command's parser and the
// configuration files' [deliver] section read the same table, so a file knows exactly the
// options the command line knows; the table needs nothing of the delivery module, which the
// program loads for the command alone.
#ifndef FVN27_REFHOST_DELIVER_DELIVER_OPTIONS_H
#define FVN27_REFHOST_DELIVER_DELIVER_OPTIONS_H

#include <string_view>

namespace refhost::deliver {

struct DeliverOption {
  std::string_view name;  // "--db"
  bool takes_value;
};

inline constexpr DeliverOption kDeliverOptions[] = {
    {"--db", true},          {"--company", true},          {"--report", true},
    {"--smtp", true},        {"--smtp-insecure", false},   {"--smtp-password-file", true},
    {"--smtp-cacert", true}, {"--smtp-retries", true},     {"--journal", true},
    {"--delivery-report", true}, {"--resend", true},
};

// The option called NAME, or nullptr when deliver has none of that name.
constexpr const DeliverOption* FindDeliverOption(std::string_view name) {
  for (const DeliverOption& o : kDeliverOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

}  // namespace refhost::deliver

#endif  // FVN27_REFHOST_DELIVER_DELIVER_OPTIONS_H
