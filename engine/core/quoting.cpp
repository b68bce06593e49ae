// Quoting outside text in messages.
#include "engine/core/quoting.h"

namespace engine {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendEscaped(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
}

// Where a cut of `text` to kMostQuoted bytes falls: back to the start of a character (UTF-8
// continuation bytes are 10xxxxxx).
std::size_t cutPoint(std::string_view text) {
    if (text.size() <= kMostQuoted) {
        return text.size();
    }
    std::size_t cut = kMostQuoted;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            appendEscaped(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            // U+0080..U+009F: the C1 controls, which some terminals obey.
            appendEscaped(out, c);
            appendEscaped(out, static_cast<unsigned char>(text[++i]));
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string printableStart(std::string_view text) {
    return printable(text.substr(0, cutPoint(text)));
}

std::string excerpt(std::string_view text) {
    std::string out = printableStart(text);
    if (text.size() > kMostQuoted) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

}  // namespace engine
