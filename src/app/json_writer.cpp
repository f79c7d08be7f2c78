/*
 * Serialises a map of scalars as compact JSON by appending to the caller's string. The object
 * writer sends keys to the string writer and values to the scalar writer, which hands text back to
 * the string writer. A false result is passed straight up, and the bytes appended before it stay
 * in the string. Members come out in the map's sorted key order.
 */
#include "app/json_writer.h"

#include "base/utf8.h"

#include <charconv>
#include <cmath>

namespace jotwing {

bool appendJsonString(std::string& out, std::string_view text) {
    if (!isValidUtf8(text)) return false;
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // A plain char may be signed; bytes from 0x80 up would then be negative, pass the c < 0x20
        // test and index the hex table wrongly.
        const auto c = static_cast<unsigned char>(ch);
        // DEL and the C1 controls (U+0080-U+009F, UTF-8 C2 80-9F) too: a terminal may act on them.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c == 0x7F || c1) {
            const unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : c;
            out += "\\u00";
            out.push_back(hex[code >> 4]);
            out.push_back(hex[code & 0x0F]);
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0F]);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
    return true;
}

bool appendJsonScalar(std::string& out, const JsonScalar& value) {
    char buffer[64];
    if (const auto* b = std::get_if<bool>(&value)) {
        out += *b ? "true" : "false";
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, *i);
        out.append(buffer, r.ptr);
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (!std::isfinite(*d)) return false;
        // This overload writes the shortest text that reads back as the same double, whatever the
        // locale; 3.0 becomes 3, without a decimal point.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, *d);
        out.append(buffer, r.ptr);
    } else {
        return appendJsonString(out, std::get<std::string>(value));
    }
    return true;
}

bool appendJsonObject(std::string& out, const JsonObject& object) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, value] : object) {
        if (!first) out.push_back(',');
        first = false;
        if (!appendJsonString(out, key)) return false;
        out.push_back(':');
        if (!appendJsonScalar(out, value)) return false;
    }
    out.push_back('}');
    return true;
}

} // namespace jotwing
