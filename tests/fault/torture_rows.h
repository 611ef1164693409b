// The rows of the allocation torture: each kind of reply with each
// operation, the form fields each operation posts, and the line of the
// table each row reports.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/string_list.h"
#include "fault/reply_kinds.h"
#include "fault/torture.h"

namespace zorapi::fault {

// Every so many allocations of each call are failed by default; the whole
// sweep fails every one.
inline constexpr std::uint64_t kFastStride = 3;

enum class Op { Login, Identify, Replace };

struct TortureRow {
  ReplyKind Kind;
  Op Operation;
};

// Every reply kind with every operation.
std::vector<TortureRow> TortureRows();

const char* OpName(Op AOp);
// The row's name in test names.
std::string RowName(const TortureRow& ARow);
// In test messages as in test names.
void PrintTo(const TortureRow& ARow, std::ostream* AOut);

// The form fields the operation posts.
TStringList FieldsOf(Op AOp);
// What the operation cuts out of a successful reply.
std::u16string ResultOf(Op AOp);

// Prints the row's line of the table (APath: how the calls were made) and
// checks that every injected failure was survived without leftovers.
void ReportRow(const char* APath, const TortureRow& ARow, const TortureResult& AResult);

}  // namespace zorapi::fault
