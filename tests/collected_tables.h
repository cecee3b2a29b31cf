// The phases' tables kept in memory, each described file's values in row
// order, with nothing written: what the checks of every computed value run
// the phases with.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "slip.h"

namespace testing_support {

class CollectedTables final : public slip::Tables {
public:
    void begin(const slip::OutputFileView& file) override {
        current_ = std::string(file.name);
        order_.push_back(current_);
        values_[current_].clear();
    }
    void rows(std::span<const double> values) override {
        values_[current_].insert(values_[current_].end(), values.begin(), values.end());
    }
    void end() override { current_.clear(); }
    void spectral_records(const slip::SpectralValues& s, std::int32_t nfast) override {
        spectral_ = s;
        nfast_ = nfast;
    }

    // The values of the file of that name, row after row (none if no phase wrote it).
    const std::vector<double>& values_of(const std::string& name) { return values_[name]; }
    // The files in the order their tables began.
    const std::vector<std::string>& order() const { return order_; }
    const slip::SpectralValues& spectral() const { return spectral_; }
    std::int32_t nfast() const { return nfast_; }

private:
    std::string current_;
    std::vector<std::string> order_;
    std::map<std::string, std::vector<double>> values_;
    slip::SpectralValues spectral_{};
    std::int32_t nfast_ = 0;
};

}  // namespace testing_support
