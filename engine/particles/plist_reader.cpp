// Strict property-list reader for particle descriptions, on top of pugixml's DOM.
#include "engine/particles/plist_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <vector>

namespace engine::particles {
namespace {

// Turns the text of a property list into clamped emitter settings, or into an error message with
// no settings. The text goes through pugixml's DOM, then a recursive validation of the whole tree,
// and only then are known keys looked up by name. That order matters: the lookup ignores the
// results of its own parsing and type checks because validation has already proved them good.
// After the lookup come the range clamps, then the draw bound, and last the emission rate, each
// step working on values the one before has settled. Unknown keys are validated too, though
// nothing reads them.
enum class ValueType { Dict, Array, String, Integer, Real, True, False };

// Leaves out untouched and returns false for a name outside the table. Names are compared exactly,
// so upper-case variants of a tag are unknown.
bool valueTypeOf(const pugi::xml_node& n, ValueType& out) {
    static const std::map<std::string_view, ValueType> kTypes{
        {"dict", ValueType::Dict},       {"array", ValueType::Array}, {"string", ValueType::String},
        {"integer", ValueType::Integer}, {"real", ValueType::Real},   {"true", ValueType::True},
        {"false", ValueType::False}};
    const auto it = kTypes.find(n.name());
    if (it == kTypes.end()) {
        return false;
    }
    out = it->second;
    return true;
}

// The result is a view into s, so it lives only as long as the node text it came from. Text made
// up only of white space gives an empty view.
std::string_view trimmed(const char* s) {
    std::string_view v(s);
    const auto first = v.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = v.find_last_not_of(" \t\r\n");
    return v.substr(first, last - first + 1);
}

bool parseInteger(const pugi::xml_node& n, double& out) {
    // Copied into a string because strtoll needs a terminated buffer, which a trimmed view does
    // not guarantee.
    const std::string text(trimmed(n.child_value()));
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow only through errno and never clears it, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The end check demands that the whole text was consumed: "12" passes, while "12px" and "1.5"
    // stop early and are refused.
    if (errno != 0 || end != text.c_str() + text.size()) {
        return false;
    }
    out = static_cast<double>(v);
    return true;
}

bool parseReal(const pugi::xml_node& n, double& out) {
    const std::string text(trimmed(n.child_value()));
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Overflow comes back from strtod as infinity, and the words "inf" and "nan" parse as numbers;
    // all are refused here, since the later clamps could not bound a NaN.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

// Element-only children: text outside elements (other than white space) is malformed.
bool elementChildren(const pugi::xml_node& n, std::vector<pugi::xml_node>& out,
                     std::string& error) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            out.push_back(c);
        } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            // White space between elements is mere indentation and is skipped; CDATA counts as
            // text like any other.
            if (!trimmed(c.value()).empty()) {
                error = std::string("stray text inside <") + n.name() + ">";
                return false;
            }
        }
    }
    return true;
}

// Checks a value and everything under it against the supported subset.
bool validateValue(const pugi::xml_node& n, std::string& error, int depth);

// Takes the children as alternating keys and values: even positions must be <key>, and each odd
// one is validated as a value one level deeper. The first problem found stops the walk and is the
// one reported.
bool validateDict(const pugi::xml_node& n, std::string& error, int depth) {
    std::vector<pugi::xml_node> kids;
    if (!elementChildren(n, kids, error)) {
        return false;
    }
    // An even count also makes the kids[i + 1] access below valid for every i.
    if (kids.size() % 2 != 0) {
        error = "a <dict> without matching key/value pairs";
        return false;
    }
    for (std::size_t i = 0; i < kids.size(); i += 2) {
        if (std::strcmp(kids[i].name(), "key") != 0) {
            error = std::string("expected <key> in <dict>, found <") + kids[i].name() + ">";
            return false;
        }
        // Only the text directly inside a key is read as its name, so a nested element would
        // otherwise be dropped without a word.
        if (kids[i].find_child(
                [](const pugi::xml_node& c) { return c.type() == pugi::node_element; })) {
            error = "a <key> with elements inside";
            return false;
        }
        if (!validateValue(kids[i + 1], error, depth + 1)) {
            return false;
        }
    }
    return true;
}

// Recurses through <array> here and through validateDict for <dict>. On failure error holds the
// innermost problem, and callers pass it up unchanged.
bool validateValue(const pugi::xml_node& n, std::string& error, int depth) {
    // Bounds the recursion so that a deeply nested file cannot exhaust the stack. The top <dict>
    // counts as depth 0, so values down to depth 32 are accepted.
    if (depth > 32) {
        error = "nesting too deep";
        return false;
    }
    ValueType type{};
    if (!valueTypeOf(n, type)) {
        error = std::string("unknown element <") + n.name() + ">";
        return false;
    }
    double number = 0.0;
    switch (type) {
        case ValueType::Dict:
            return validateDict(n, error, depth);
        case ValueType::Array: {
            std::vector<pugi::xml_node> kids;
            if (!elementChildren(n, kids, error)) {
                return false;
            }
            return std::all_of(kids.begin(), kids.end(), [&](const pugi::xml_node& k) {
                return validateValue(k, error, depth + 1);
            });
        }
        case ValueType::Integer:
            if (!parseInteger(n, number)) {
                error = std::string("bad <integer> \"") + n.child_value() + "\"";
                return false;
            }
            return true;
        case ValueType::Real:
            if (!parseReal(n, number)) {
                error = std::string("bad <real> \"") + n.child_value() + "\"";
                return false;
            }
            return true;
        case ValueType::String:
            if (n.find_child(
                    [](const pugi::xml_node& c) { return c.type() == pugi::node_element; })) {
                error = "a <string> with elements inside";
                return false;
            }
            return true;
        case ValueType::True:
        case ValueType::False:
            // pugixml's default parsing drops comments and text that is only white space, so
            // <true> </true> still counts as empty.
            if (n.first_child()) {
                error = std::string("<") + n.name() + "> must be empty";
                return false;
            }
            return true;
    }
    return false;
}

// Looks up values by key in a <dict> that has passed validateDict. Each getter returns true and
// leaves its output alone when the key is absent, which is how defaults survive; false means the
// value has the wrong type, and error() then names the key. The stored nodes are handles into the
// document, which must outlive the reader.
class KeyReader {
  public:
    explicit KeyReader(const pugi::xml_node& dict) {
        std::vector<pugi::xml_node> kids;
        std::string ignored;
        // Validation has already refused stray text in this <dict>, so the error has nothing to
        // say here.
        elementChildren(dict, kids, ignored);
        for (std::size_t i = 0; i + 1 < kids.size(); i += 2) {
            // Assignment lets the last of several equal keys win. Keys are stored trimmed, so
            // white space around a name does not hide it.
            values_[std::string(trimmed(kids[i].child_value()))] = kids[i + 1];
        }
    }

    // A number key takes <integer> or <real>; anything else given for it is malformed.
    bool number(const char* key, float& out) {
        const auto it = values_.find(key);
        if (it == values_.end()) {
            return true;
        }
        ValueType type{};
        valueTypeOf(it->second, type);
        double v = 0.0;
        if (type == ValueType::Integer) {
            parseInteger(it->second, v);
        } else if (type == ValueType::Real) {
            parseReal(it->second, v);
        } else {
            error_ = std::string("key \"") + key + "\" needs a number, found <" +
                     it->second.name() + ">";
            return false;
        }
        // Bounded before narrowing, because converting a double beyond float's range is undefined.
        // The tighter limit of each setting is applied later, in readEmitterSettings.
        out = static_cast<float>(std::clamp(v, -1.0e9, 1.0e9));
        return true;
    }

    // Booleans are written as <true/>, <false/> or a number (non-zero = true).
    bool boolean(const char* key, bool& out) {
        const auto it = values_.find(key);
        if (it == values_.end()) {
            return true;
        }
        ValueType type{};
        valueTypeOf(it->second, type);
        if (type == ValueType::True || type == ValueType::False) {
            out = type == ValueType::True;
            return true;
        }
        float v = 0.0f;
        if (!number(key, v)) {
            // Replaces the message number() has just set, which would ask for a number where a
            // boolean is also accepted.
            error_ = std::string("key \"") + key + "\" needs a boolean, found <" +
                     it->second.name() + ">";
            return false;
        }
        out = v != 0.0f;
        return true;
    }

    bool string(const char* key, std::string& out) {
        const auto it = values_.find(key);
        if (it == values_.end()) {
            return true;
        }
        if (std::strcmp(it->second.name(), "string") != 0) {
            error_ = std::string("key \"") + key + "\" needs a string, found <" +
                     it->second.name() + ">";
            return false;
        }
        out = std::string(trimmed(it->second.child_value()));
        return true;
    }

    // Reads four separate keys, for example startColorRed to startColorAlpha from the prefix
    // startColor. A missing component keeps its own default while the others are taken from the
    // file.
    bool color(const char* prefix, ColorF& out) {
        const std::string p(prefix);
        return number((p + "Red").c_str(), out.r) && number((p + "Green").c_str(), out.g) &&
               number((p + "Blue").c_str(), out.b) && number((p + "Alpha").c_str(), out.a);
    }

    // Tells a key that was left out from one given with its default value, which the getters do
    // not.
    bool has(const char* key) const { return values_.count(key) != 0; }
    const std::string& error() const { return error_; }

  private:
    // std::less<> allows lookup by a plain C string without building a std::string each time.
    std::map<std::string, pugi::xml_node, std::less<>> values_;
    std::string error_;
};

// For values whose sign carries meaning, such as speed or gravity; limit must not be negative.
float within(float v, float limit) {
    return std::clamp(v, -limit, limit);
}

ColorF clamped(ColorF c) {
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
            std::clamp(c.a, 0.0f, 1.0f)};
}

}  // namespace

// Expects clamped settings. With a start of 16 ± 4 and a finish of 30 ± 10 the result is 40. A
// negative finish size counts as 0, since such a particle stays at its start size.
float largestParticleSize(const EmitterSettings& s) {
    // Each particle lies between its start and finish sizes (the simulation clamps it the same).
    return std::min(EmitterSettings::kMaxSize,
                    std::max(s.startSize + s.startSizeVariance,
                             s.finishSize < 0.0f ? 0.0f : s.finishSize + s.finishSizeVariance));
}

ReadResult readEmitterSettings(std::string_view text) {
    ReadResult result;
    // Owns the nodes that keys refers to below, so it has to be declared before it and live until
    // the end.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
    if (!parsed) {
        result.error = std::string("not well-formed XML (") + parsed.description() + " at offset " +
                       std::to_string(parsed.offset) + ")";
        return result;
    }
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "plist") != 0) {
        result.error = std::string("root element is <") + root.name() + ">, not <plist>";
        return result;
    }
    std::vector<pugi::xml_node> top;
    if (!elementChildren(root, top, result.error)) {
        return result;
    }
    if (top.size() != 1 || std::strcmp(top[0].name(), "dict") != 0) {
        result.error = "<plist> must hold exactly one <dict>";
        return result;
    }
    // Must succeed before a KeyReader is built from this <dict>.
    if (!validateDict(top[0], result.error, 0)) {
        return result;
    }

    EmitterSettings s;
    KeyReader keys(top[0]);
    // The count and the rate are read into floats of their own: the count is an int in the
    // settings, and the rate's default depends on values not settled yet.
    float maxParticles = static_cast<float>(s.maxParticles);
    float rate = 0.0f;
    float blendDestination = 0.0f;
    // Stops at the first key of the wrong type, so the error names that one; the partly filled
    // settings are then thrown away.
    const bool ok =
        keys.number("maxParticles", maxParticles) && keys.number("duration", s.duration) &&
        keys.number("particleLifespan", s.lifespan) &&
        keys.number("particleLifespanVariance", s.lifespanVariance) &&
        keys.number("angle", s.angle) && keys.number("angleVariance", s.angleVariance) &&
        keys.number("speed", s.speed) && keys.number("speedVariance", s.speedVariance) &&
        keys.number("gravityx", s.gravity.x) && keys.number("gravityy", s.gravity.y) &&
        keys.color("startColor", s.startColor) &&
        keys.color("startColorVariance", s.startColorVariance) &&
        keys.color("finishColor", s.finishColor) &&
        keys.color("finishColorVariance", s.finishColorVariance) &&
        keys.number("startParticleSize", s.startSize) &&
        keys.number("startParticleSizeVariance", s.startSizeVariance) &&
        keys.number("finishParticleSize", s.finishSize) &&
        keys.number("finishParticleSizeVariance", s.finishSizeVariance) &&
        keys.number("emissionRate", rate) &&
        keys.number("sourcePositionVariancex", s.sourcePositionVariance.x) &&
        keys.number("sourcePositionVariancey", s.sourcePositionVariance.y) &&
        keys.boolean("blendAdditive", s.blendAdditive) &&
        keys.number("blendFuncDestination", blendDestination) &&
        keys.string("textureFileName", s.textureFileName);
    if (!ok) {
        result.error = keys.error();
        return result;
    }

    using Limits = EmitterSettings;
    // Clamped while still a float, so the cast cannot overflow; a fraction is cut off, 2.7 giving
    // 2. At least one particle remains.
    s.maxParticles = static_cast<int>(
        std::clamp(maxParticles, 1.0f, static_cast<float>(Limits::kMaxParticlesLimit)));
    // Every negative duration becomes -1, meaning endless emission, while 0 stays a real limit.
    s.duration = s.duration < 0.0f ? -1.0f : std::min(s.duration, Limits::kMaxDuration);
    s.lifespan = std::clamp(s.lifespan, 0.0f, Limits::kMaxLifespan);
    s.lifespanVariance = std::clamp(s.lifespanVariance, 0.0f, Limits::kMaxLifespan);
    s.angle = within(s.angle, Limits::kMaxAngle);
    s.angleVariance = within(s.angleVariance, Limits::kMaxAngle);
    s.speed = within(s.speed, Limits::kMaxSpeed);
    s.speedVariance = within(s.speedVariance, Limits::kMaxSpeed);
    s.gravity = {within(s.gravity.x, Limits::kMaxGravity),
                 within(s.gravity.y, Limits::kMaxGravity)};
    s.sourcePositionVariance = {within(s.sourcePositionVariance.x, Limits::kMaxDistance),
                                within(s.sourcePositionVariance.y, Limits::kMaxDistance)};
    s.startSize = std::clamp(s.startSize, 0.0f, Limits::kMaxSize);
    s.startSizeVariance = std::clamp(s.startSizeVariance, 0.0f, Limits::kMaxSize);
    s.finishSize = s.finishSize < 0.0f ? -1.0f : std::min(s.finishSize, Limits::kMaxSize);
    s.finishSizeVariance = std::clamp(s.finishSizeVariance, 0.0f, Limits::kMaxSize);
    s.startColor = clamped(s.startColor);
    s.startColorVariance = clamped(s.startColorVariance);
    s.finishColor = clamped(s.finishColor);
    s.finishColorVariance = clamped(s.finishColorVariance);
    // Needs the sizes clamped above.
    const float largest = largestParticleSize(s);
    const double area = static_cast<double>(largest) * static_cast<double>(largest);
    // Area 0 never gets in here, so the division below is defined. For example, 2000 particles of
    // size 1024 have an area of 1048576 each; the bound of 6291456 square points leaves room for
    // 6.
    if (area * s.maxParticles > static_cast<double>(Limits::kMaxDrawArea)) {
        const int fits =
            std::max(1, static_cast<int>(static_cast<double>(Limits::kMaxDrawArea) / area));
        // Written before the count is overwritten, so that the message gives the number asked for.
        result.limited = std::to_string(s.maxParticles) + " particles of up to " +
                         std::to_string(static_cast<int>(std::lround(largest))) +
                         " points would cover more than 8 screens a frame; drawn with at most " +
                         std::to_string(fits);
        s.maxParticles = fits;
    }
    // Files from particle editors give the blending as GL factors instead; a destination
    // factor of GL_ONE (1) adds the particles onto what lies below.
    constexpr float kGlOne = 1.0f;
    // An explicit blendAdditive wins over the GL factor, even when it says false.
    if (!keys.has("blendAdditive") && keys.has("blendFuncDestination")) {
        s.blendAdditive = blendDestination == kGlOne;
    }
    // Comes after the draw bound so that the derived rate fits the lowered count: 6 particles with
    // a lifespan of 2 seconds give 3 a second. A rate given as 0 stays 0, and the emitter then
    // emits nothing.
    if (keys.has("emissionRate")) {
        s.emissionRate = std::clamp(rate, 0.0f, Limits::kMaxEmissionRate);
    } else {
        // Enough to keep the pool full over one lifespan.
        s.emissionRate = s.lifespan > 0.0f ? static_cast<float>(s.maxParticles) / s.lifespan
                                           : static_cast<float>(s.maxParticles);
    }
    // Filled in only here, so settings being present is what marks success; limited may be set
    // alongside it.
    result.settings = std::move(s);
    return result;
}

}  // namespace engine::particles
