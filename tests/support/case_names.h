// Names of the cases of parameterised suites, made from what the cases print.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace test_support {

// Test-name suffix from a case label: letters and digits kept, anything else an underscore.
inline std::string caseName(std::string_view label) {
    std::string name(label);
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// Name generator (the fourth argument of INSTANTIATE_TEST_SUITE_P) for a case type with a
// PrintTo: the test name is the printed case, so the name and the printed parameter agree.
struct PrintedName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& tested) const {
        return caseName(::testing::PrintToString(tested.param));
    }
};

}  // namespace test_support
