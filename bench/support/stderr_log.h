// A log sink for benchmark programs: the lines that matter on standard error, away from the
// figures on standard output.
#pragma once

#include <cstdio>
#include <string_view>

#include "engine/core/log.h"

namespace bench {

// Lines of priority `from` and above go to standard error, one a line; the rest nowhere.
class StderrLog final : public engine::LogSink {
  public:
    explicit StderrLog(engine::LogPriority from) : from_(from) {}
    void write(engine::LogPriority priority, std::string_view, std::string_view text) override {
        if (priority >= from_) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        }
    }

  private:
    engine::LogPriority from_;
};

}  // namespace bench
