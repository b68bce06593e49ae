// Catches what libraries write to standard error on their own while a piece of code runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace rendertest {

// Everything written to file descriptor 2 while `body` runs.
inline std::string stderrDuring(const std::function<void()>& body) {
    namespace fs = std::filesystem;
    std::fflush(stderr);
    const fs::path file = fs::temp_directory_path() / ("ho_stderr_" + std::to_string(::getpid()));
    const int saved = ::dup(2);
    std::FILE* capture = std::fopen(file.c_str(), "w");
    if (capture == nullptr || saved < 0) {
        body();
        return "(standard error could not be caught)";
    }
    ::dup2(::fileno(capture), 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(capture);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove(file);
    return text;
}

}  // namespace rendertest
