// The selection queue GLO:QGCIG of the calling thread: the invoice numbers the user selected, in
// the host's order. The procedure reads it through KEL55_QgcigCount and KEL55_QgcigGet; the host
// (fvn27-host, the tests) fills it with these functions before calling FVN27.
#ifndef FVN27_REFHOST_KEL55_SELECTION_QUEUE_H
#define FVN27_REFHOST_KEL55_SELECTION_QUEUE_H

#include <string>
#include <string_view>
#include <vector>

namespace refhost {

// Replaces the queue with NUMBERS (Windows-1252), in order. An entry holds at most
// FVN_QGCIG_ENTRY_CAP - 1 bytes; a longer number is cut there, as the host's queue cuts it.
void SetSelectionQueue(const std::vector<std::string>& numbers);
void AddToSelectionQueue(std::string_view number);
void ClearSelectionQueue();

}  // namespace refhost

#endif  // FVN27_REFHOST_KEL55_SELECTION_QUEUE_H
