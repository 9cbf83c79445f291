// The entry point of libfvn27_deliver.so: fvn27-host loads it for "deliver" alone and hands it
// the arguments after the command's name.
#include <string>
#include <vector>

#include "refhost/deliver/deliver_command.h"

extern "C" __attribute__((visibility("default"))) int fvn27_deliver(
    const std::vector<std::string>* args) {
  return refhost::deliver::RunDeliverCommand(*args);
}
