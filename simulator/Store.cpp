#include "simulator/Store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/rtl/Strings.h"

namespace Sim {
namespace {

using nlohmann::json;

[[noreturn]] void Invalid(const std::string& where, const std::string& what) {
    throw std::runtime_error("store: " + where + ": " + what + ".");
}

// The instrument keeps its texts in code page 1252 and sends them so; the store is UTF-8, and a
// character the code page lacks could never come over the line.
std::string CodePageText(const std::string& utf8, const std::string& where) {
    const std::u16string text = UnicodeString::FromUtf8(utf8).str();
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte;
        if (Utf16ToCp1252(text[i], byte)) {
            bytes += char(byte);
            continue;
        }
        const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
        const char32_t code = pair ? 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00) : text[i];
        char number[16];
        std::snprintf(number, sizeof number, "U+%04X", unsigned(code));
        Invalid(where, "character " + std::to_string(bytes.size() + 1) + " \"" +
                           UnicodeString(text.substr(i, pair ? 2 : 1)).ToUtf8() + "\" (" + number +
                           ") is not in code page 1252");
    }
    return bytes;
}

std::string TextField(const json& object, const char* key, const std::string& where, std::size_t maxLength) {
    if (!object.contains(key)) return {};
    if (!object[key].is_string()) Invalid(where + "." + key, "not a text");
    std::string text = CodePageText(object[key].get<std::string>(), where + "." + key);
    if (text.size() > maxLength) Invalid(where + "." + key, "longer than " + std::to_string(maxLength));
    return text;
}

std::string HexField(const json& object, const char* key, const std::string& where) {
    if (!object.contains(key) || !object[key].is_string()) Invalid(where + "." + key, "missing hex text");
    std::string hex;
    for (char c : object[key].get<std::string>())
        if (c != ' ') hex += c;
    if (hex.size() % 2 != 0) Invalid(where + "." + key, "odd number of hex digits");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [&](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            Invalid(where + "." + key, std::string("not a hex digit: ") + c);
        };
        bytes += char(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    if (bytes.size() > 65000) Invalid(where + "." + key, "record longer than one frame");
    return bytes;
}

}  // namespace

const Marker* Store::FindMarker(char letter) const {
    for (const auto& marker : markers)
        if (marker.letter == letter) return &marker;
    return nullptr;
}

const StoredTest* Store::FindTest(unsigned number) const {
    for (const auto& marker : markers)
        for (const auto& test : marker.tests)
            if (test.number == number) return &test;
    return nullptr;
}

Store ParseStore(const std::string& jsonText) {
    json root;
    try {
        root = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        // The parser's place and words, without its own number ("[json.exception.parse_error.101] ").
        std::string what = e.what();
        if (what.starts_with("[json.exception.")) what.erase(0, what.find("] ") + 2);
        Invalid("file", what);
    }
    if (!root.is_object()) Invalid("file", "not an object");
    Store store;
    if (root.contains("identity")) {
        const json& id = root["identity"];
        if (!id.is_object()) Invalid("identity", "not an object");
        store.identity = {TextField(id, "model", "identity", 8), TextField(id, "serial", "identity", 8),
                          TextField(id, "firmware", "identity", 14)};
    }
    if (root.contains("markers")) {
        if (!root["markers"].is_array()) Invalid("markers", "not a list");
        for (std::size_t m = 0; m < root["markers"].size(); ++m) {
            const json& item = root["markers"][m];
            std::string where = "markers[" + std::to_string(m) + "]";
            if (!item.is_object()) Invalid(where, "not an object");
            std::string letter = TextField(item, "letter", where, 1);
            if (letter.size() != 1 || letter[0] == 0) Invalid(where + ".letter", "needs one character");
            Marker marker{letter[0], TextField(item, "text", where, 200), {}};
            if (store.FindMarker(marker.letter)) Invalid(where + ".letter", "used twice");
            if (item.contains("tests")) {
                if (!item["tests"].is_array()) Invalid(where + ".tests", "not a list");
                for (std::size_t t = 0; t < item["tests"].size(); ++t) {
                    const json& test = item["tests"][t];
                    std::string at = where + ".tests[" + std::to_string(t) + "]";
                    if (!test.is_object() || !test.contains("number") || !test["number"].is_number_unsigned())
                        Invalid(at, "needs a number");
                    unsigned number = test["number"].get<unsigned>();
                    // The add-in drops zero bytes from test numbers, so a zero low byte cannot be asked for.
                    if (number == 0 || number > 0xFFFF || (number & 0xFF) == 0)
                        Invalid(at + ".number", "must be 1..65535 with a non-zero low byte");
                    if (store.FindTest(number) || std::any_of(marker.tests.begin(), marker.tests.end(),
                                                              [&](const StoredTest& s) { return s.number == number; }))
                        Invalid(at + ".number", "used twice");
                    marker.tests.push_back({number, HexField(test, "header", at), HexField(test, "data", at)});
                }
            }
            store.markers.push_back(std::move(marker));
        }
    }
    return store;
}

Store LoadStore(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (type == std::filesystem::file_type::not_found) Invalid(path, "no such file");
    if (type == std::filesystem::file_type::directory) Invalid(path, "a folder, not a file");
    // A named pipe or a device would hold the open, or never end.
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::none)
        Invalid(path, "not a plain file");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int cause = errno;
        if (cause == EACCES || cause == EPERM) Invalid(path, "this account may not read it");
        Invalid(path, "cannot be read (" + std::generic_category().message(cause) + ")");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseStore(text.str());
}

}  // namespace Sim
