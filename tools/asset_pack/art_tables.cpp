// File names formatted from the tables' patterns.
#include "tools/asset_pack/art_tables.h"

#include <cstdio>

namespace asset_pack {

std::string formatName(const char* pattern, int number) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, number);
    return buffer;
}

}  // namespace asset_pack
