#pragma once
// What the test filters received, kept for TestFiltersLog. Any thread.

#include <cstdint>

namespace testfilters {

void RecordSampleTimes(std::uint8_t Kind, std::int64_t Start, std::int64_t End);

}  // namespace testfilters
