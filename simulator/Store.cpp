/*
 * Turns the JSON text of a store into a Store, or stops at the first fault it meets with a
 * sentence saying what is wrong and where. LoadStore checks and reads a file, ParseStore takes the
 * text itself, and both hand it to Parse, which walks the identity, the markers and their tests in
 * one pass. The helpers report a fault by throwing Broken through Invalid, and the two public
 * functions turn that into the std::runtime_error their callers see. When the text is no JSON,
 * NotJson parses it a second time just to find the place and the words for it.
 */
#include "simulator/Store.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/rtl/Strings.h"

namespace Sim {
namespace {

using nlohmann::json;

// What is wrong with a store and where, told as "store: [PATH: ][WHERE: ]WHAT.".
struct Broken {
    std::string where;
    std::string what;
};

// Broken is no std::exception: ParseStore and LoadStore catch it by its own type, where it is
// known whether there is a path to name. The [[noreturn]] lets a helper that returns a value end
// in this call, as the digit lambda in HexField does.
[[noreturn]] void Invalid(const std::string& where, const std::string& what) { throw Broken{where, what}; }

// An empty path or an empty where drops out together with its colon: "no such file" with no where
// and the path x becomes "store: x: no such file."
std::runtime_error Told(const Broken& broken, const std::string& path) {
    return std::runtime_error("store: " + (path.empty() ? "" : path + ": ") +
                              (broken.where.empty() ? "" : broken.where + ": ") + broken.what + ".");
}

// Where the parser stopped on a text that is no JSON: the objects and lists still open, the byte it
// read last (one past the text at its end) and its words.
struct StopPlace : nlohmann::json_sax<json> {
    // Used as a stack: the last character is the innermost object or list, the one NotJson names
    // when the text ends too early.
    std::string open;  // '{' or '[' for each object or list not yet closed
    std::size_t last = 0;
    std::string words;

    // The values do not matter here; the handlers return true to keep the parser going, and the
    // four for objects and lists also keep the stack.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return open.push_back('{'), true; }
    bool start_array(std::size_t) override { return open.push_back('['), true; }
    bool end_object() override { return open.pop_back(), true; }
    bool end_array() override { return open.pop_back(), true; }
    // Returning false ends the parse. A text of 5 bytes that ends too early is reported at
    // position 6, so last becomes 5, the size of the text, and by that NotJson knows that the end
    // was reached.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        last = position > 0 ? position - 1 : 0;  // the parser counts the bytes read, the end of the text as one
        words = e.what();
        return false;
    }
};

// "line L, column C" of a byte, counting characters as an editor does (UTF-8, the mark not shown).
std::string LineAndColumn(const std::string& text, std::size_t at) {
    // Both counts start at 1, and the byte at the position itself is not counted, so a fault on a
    // line break is still placed on the line it ends.
    std::size_t line = 1, column = 1;
    // The loop starts behind a byte order mark. UTF-8 continuation bytes (10xxxxxx) do not move
    // the column, so the two bytes C3 A4 of an "ä" count as one character.
    for (std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line, column = 1;
        } else if ((std::uint8_t(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Marks where a word or number ends for the scans in NotJson. The double quote is not among these
// characters, so a scan that must stop at one asks for it separately.
bool Structural(char c) { return std::string_view("{}[]:,").find(c) != std::string_view::npos; }

// What a text that is no JSON holds where, in plain words: "line L, column C: WHAT".
std::string NotJson(const std::string& text) {
    StopPlace stop;
    json::sax_parse(text, &stop);
    const std::string& words = stop.words;
    // The words between two marks of the parser's message: empty when the first mark is missing,
    // and up to the end of the message when the second is.
    const auto between = [&](const std::string& from, const std::string& to) {
        const std::size_t start = words.find(from);
        if (start == std::string::npos) return std::string();
        const std::size_t end = words.find(to, start + from.size());
        return words.substr(start + from.size(), end == std::string::npos ? end : end - start - from.size());
    };
    // From "... while parsing object key - invalid literal; last read: ..." this takes "object
    // key" as the context and "invalid literal" as the detail. The branches below compare against
    // the library's own wording, so a change of that wording sends a fault to the general branches
    // at the end.
    const std::string context = between("while parsing ", " - ");
    const std::string detail = between(" - ", "; last read");
    const std::size_t at = std::min(stop.last, text.size());
    const bool overflow = words.find("number overflow") != std::string::npos;

    // The parser ran off the end of the text. This must come first, because the code below reads
    // text[at], which needs a byte there.
    if (at == text.size()) {
        if (detail.starts_with("invalid string"))
            return LineAndColumn(text, at) + ": the file ends inside a text, before its closing quote";
        // With nothing open there is no place worth naming. Such a message begins with "the file",
        // which Parse uses to tell it from one that begins with a line and column.
        if (stop.open.empty())
            return text.find_first_not_of(" \t\r\n") == std::string::npos ? "the file is empty"
                                                                          : "the file holds no JSON value";
        return LineAndColumn(text, at) + ": the file ends inside " +
               (stop.open.back() == '{' ? "an object, before its closing \"}\"" : "a list, before its closing \"]\"");
    }

    // The token the parser stopped in: from where it begins to the byte read last.
    std::size_t start = at;
    std::string found;
    if (detail.starts_with("unexpected")) {
        const char c = text[at];
        // The parser reads a text whole before it rejects it, so the last byte is the closing
        // quote. In {"a" "b"} that is byte 7, and the search back finds the opening quote at byte
        // 5.
        if (c == '"') {
            // A whole text: its opening quote is the first one before it that no backslash escapes.
            for (std::size_t i = at; i-- > 0;) {
                // An even number of backslashes before a quote escape each other and leave the
                // quote itself unescaped; an odd number escapes it.
                std::size_t slashes = 0;
                while (slashes < i && text[i - 1 - slashes] == '\\') ++slashes;
                if (text[i] == '"' && slashes % 2 == 0) {
                    start = i;
                    break;
                }
            }
            found = "a text";
        } else if (Structural(c)) {
            found = std::string("\"") + c + "\"";
        } else {
            while (start > 0 && !Structural(text[start - 1]) && !std::isspace(std::uint8_t(text[start - 1]))) --start;
            // A token that ends in a letter is true, false or null and is shown as written; the
            // other tokens that get here are numbers.
            found = std::isalpha(std::uint8_t(c)) ? text.substr(start, at + 1 - start) : "a number";
        }
    } else if (detail == "invalid literal" || detail.starts_with("invalid number") || overflow) {
        // A word of letters, or a number, that ends at the byte that does not fit it.
        while (start > 0 && !Structural(text[start - 1]) && !std::isspace(std::uint8_t(text[start - 1])) &&
               text[start - 1] != '"')
            --start;
        // The end is searched forward from the start, as the parser may have stopped early or one
        // byte late. In [True] it stops at the T and the scan still finds "True"; in [tru] it
        // stops at the bracket and the scan leaves that out.
        std::size_t end = start;
        while (end < text.size() && !Structural(text[end]) && !std::isspace(std::uint8_t(text[end])) &&
               (end == start || text[end] != '"'))
            ++end;
        found = text.substr(start, end - start);
    }

    std::string what;
    if (detail.starts_with("unexpected") || detail == "invalid literal") {
        // Asked before the context, because the parser gives the context "value" here as well and
        // the message would otherwise ask for a value where none may follow.
        const bool after = words.find("expected end of input") != std::string::npos;
        // A wrong word is raw text and gets its quotes here; for an unexpected token, found is
        // already worded for the sentence.
        const std::string not_ = ", not " + (detail == "invalid literal" ? "\"" + found + "\"" : found);
        if (after)
            what = (detail == "invalid literal" ? "\"" + found + "\"" : found) + " follows the end of the JSON";
        else if (context == "object key")
            what = "a key in double quotes belongs here" + not_;
        else if (context == "object separator")
            what = "\":\" belongs after the key here" + not_;
        else if (context == "object")
            what = "\",\" or \"}\" belongs here" + not_;
        else if (context == "array")
            what = "\",\" or \"]\" belongs here" + not_;
        else
            what = "a value belongs here" + not_;
        if (detail == "invalid literal" && !after)
            what += " (a text goes in double quotes; true, false and null in small letters)";
    } else if (detail.starts_with("invalid number")) {
        what = "\"" + found + "\" is no number";
    } else if (overflow) {
        what = "\"" + found + "\" is too large a number";
    } else if (detail.starts_with("invalid string: control character")) {
        const char c = text[at];
        what = c == '\n' || c == '\r' ? "a text goes on past the end of the line: its closing quote is missing, or "
                                        "a line break in it must be written \\n"
               : c == '\t'            ? "a text holds a tab, which must be written \\t"
                                      : "a text holds a control character, which must be written \\u00" +
                                 std::string{"0123456789ABCDEF"[std::uint8_t(c) >> 4],
                                             "0123456789ABCDEF"[std::uint8_t(c) & 15]};
    } else if (detail.starts_with("invalid string: ill-formed UTF-8")) {
        what = "a text holds a byte that is no UTF-8, as the store is";
    } else if (detail.starts_with("invalid string: forbidden character after backslash")) {
        what =
            "a backslash in a text stands before a character that no escape begins with "
            "(\\\", \\\\, \\/, \\b, \\f, \\n, \\r, \\t, \\u)";
    } else if (!detail.empty()) {
        // 16 is the length of "invalid string: ", which is cut off where the detail begins with
        // it.
        what = detail.substr(detail.starts_with("invalid string: ") ? 16 : 0);  // the parser's words
    } else {
        // Without a detail the whole message is used, less the library's bracketed tag in front.
        what = words.substr(words.find("] ") + 2);
    }
    return LineAndColumn(text, start) + ": " + what;
}

// The instrument keeps its texts in code page 1252 and sends them so; the store is UTF-8, and a
// character the code page lacks could never come over the line.
std::string CodePageText(const std::string& utf8, const std::string& where) {
    // The conversion works on UTF-16 units, so a character beyond U+FFFF shows up below as two of
    // them.
    const std::u16string text = UnicodeString::FromUtf8(utf8).str();
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte;
        if (Utf16ToCp1252(text[i], byte)) {
            bytes += char(byte);
            continue;
        }
        // A high surrogate is joined with the unit after it, to name the character and not its
        // half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
        const char32_t code = pair ? 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00) : text[i];
        char number[16];
        std::snprintf(number, sizeof number, "U+%04X", unsigned(code));
        // Each character converted so far gave one byte, so the number of bytes plus one is the
        // position of this character, counted from 1.
        Invalid(where, "character " + std::to_string(bytes.size() + 1) + " \"" +
                           UnicodeString(text.substr(i, pair ? 2 : 1)).ToUtf8() + "\" (" + number +
                           ") is not in code page 1252");
    }
    return bytes;
}

// Keys as a sentence names them: "a", "a" and "b", "a", "b" and "c".
std::string Named(const std::vector<std::string>& keys) {
    std::string named;
    // dump() puts the key in quotes and escapes what is inside it, so a key with a quote or a line
    // break still reads as one key.
    for (std::size_t i = 0; i < keys.size(); ++i)
        named += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + json(keys[i]).dump();
    return named;
}

// An object of the store holds only its own keys: another is named, as the typo it likely is
// ("marker" for "markers"), with those the object holds.
void OnlyKeys(const json& object, const std::string& where, const char* holder, const std::vector<std::string>& keys) {
    // The caller must have checked that this is an object, as items() also walks a list, with the
    // indexes as keys. The library keeps keys sorted, so of several unknown keys the first in that
    // order is named, not the first in the file.
    for (const auto& item : object.items())
        if (std::find(keys.begin(), keys.end(), item.key()) == keys.end())
            Invalid(where, "unknown key " + json(item.key()).dump() + ": " + holder + " holds " + Named(keys));
}

// The keys an object of the store needs, all that are missing named at once.
void NeededKeys(const json& object, const std::string& where, const std::vector<std::string>& keys) {
    std::vector<std::string> missing;
    for (const std::string& key : keys)
        if (!object.contains(key)) missing.push_back(key);
    if (!missing.empty()) Invalid(where, Named(missing) + (missing.size() == 1 ? " is missing" : " are missing"));
}

// A missing key gives an empty text, not a fault: whether the key is needed is for the caller to
// settle, as Parse does with NeededKeys for the identity.
std::string TextField(const json& object, const char* key, const std::string& where, std::size_t maxLength) {
    if (!object.contains(key)) return {};
    if (!object[key].is_string()) Invalid(where + "." + key, "not a text");
    // Converted before it is measured, so the limit counts characters as they are sent: a "€" is
    // one, not the three bytes it takes in UTF-8.
    std::string text = CodePageText(object[key].get<std::string>(), where + "." + key);
    if (text.size() > maxLength) Invalid(where + "." + key, "longer than " + std::to_string(maxLength));
    return text;
}

// Unlike TextField, this refuses a missing key. An empty text is accepted and gives an empty
// record.
std::string HexField(const json& object, const char* key, const std::string& where) {
    if (!object.contains(key) || !object[key].is_string()) Invalid(where + "." + key, "missing hex text");
    std::string hex;
    // Spaces may group the digits at will. Other white space is kept and refused below as no hex
    // digit.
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
        // The first digit is the high half: "4F" gives 4 * 16 + 15 = 79.
        bytes += char(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    if (bytes.size() > 65000) Invalid(where + "." + key, "record longer than one frame");
    return bytes;
}

}  // namespace

// Compares the exact byte, so "a" and "A" are two markers. The pointer leads into the store's own
// vector and holds until that vector changes or the store goes away; the same is true of FindTest.
const Marker* Store::FindMarker(char letter) const {
    for (const auto& marker : markers)
        if (marker.letter == letter) return &marker;
    return nullptr;
}

// Searches across the markers without asking for a letter, which works because Parse refuses a
// number used twice anywhere in the store.
const StoredTest* Store::FindTest(unsigned number) const {
    for (const auto& marker : markers)
        for (const auto& test : marker.tests)
            if (test.number == number) return &test;
    return nullptr;
}

namespace {

Store Parse(const std::string& jsonText) {
    // With false as the last argument the library returns a discarded value on bad text and does
    // not throw, which leaves the wording to NotJson.
    json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded()) {
        const std::string where = NotJson(jsonText);
        if (where.starts_with("the file")) Invalid("", where);
        Invalid("not JSON", where);
    }
    if (!root.is_object()) Invalid("", "not a JSON object");
    // What the instrument answers with: its identity and its markers, each key needed, even where it
    // holds nothing (a blank text, no markers), and no other taken.
    const std::vector<std::string> storeKeys = {"identity", "markers"};
    const std::vector<std::string> identityKeys = {"model", "serial", "firmware"};
    // Unknown keys are looked for before missing ones, so a store with "marker" is told of that
    // key and not that "markers" is missing.
    OnlyKeys(root, "", "a store", storeKeys);
    Store store;
    if (root.contains("identity")) {
        const json& id = root["identity"];
        if (!id.is_object()) Invalid("identity", "not an object");
        OnlyKeys(id, "identity", "an identity", identityKeys);
        // A braced list is evaluated from left to right, so with several bad texts the model is
        // named first, then the serial, then the firmware.
        store.identity = {TextField(id, "model", "identity", 8), TextField(id, "serial", "identity", 8),
                          TextField(id, "firmware", "identity", 14)};
        // Needed because TextField passes over a missing key; a key that is there with a blank
        // text is accepted.
        NeededKeys(id, "identity", identityKeys);
    }
    if (root.contains("markers")) {
        if (!root["markers"].is_array()) Invalid("markers", "not a list");
        for (std::size_t m = 0; m < root["markers"].size(); ++m) {
            const json& item = root["markers"][m];
            std::string where = "markers[" + std::to_string(m) + "]";
            if (!item.is_object()) Invalid(where, "not an object");
            OnlyKeys(item, where, "a marker", {"letter", "text", "tests"});
            // Two characters are already refused here as too long; a missing or empty letter comes
            // back with size 0 and is caught by the next check.
            std::string letter = TextField(item, "letter", where, 1);
            if (letter.size() != 1 || letter[0] == 0) Invalid(where + ".letter", "needs one character");
            Marker marker{letter[0], TextField(item, "text", where, 200), {}};
            // The marker is not in the store yet, so this compares it with the earlier ones and
            // not with itself.
            if (store.FindMarker(marker.letter)) Invalid(where + ".letter", "used twice");
            // The tests may be left out, which gives a marker with none; a missing text likewise
            // becomes an empty one.
            if (item.contains("tests")) {
                if (!item["tests"].is_array()) Invalid(where + ".tests", "not a list");
                for (std::size_t t = 0; t < item["tests"].size(); ++t) {
                    const json& test = item["tests"][t];
                    std::string at = where + ".tests[" + std::to_string(t) + "]";
                    // Something other than an object has no keys to check and is refused by the
                    // next condition.
                    if (test.is_object()) OnlyKeys(test, at, "a test", {"number", "header", "data"});
                    // A negative number, a fraction or a number in quotes is not unsigned to the
                    // library and ends here too.
                    if (!test.is_object() || !test.contains("number") || !test["number"].is_number_unsigned())
                        Invalid(at, "needs a number");
                    unsigned number = test["number"].get<unsigned>();
                    // The add-in drops zero bytes from test numbers, so a zero low byte cannot be asked for.
                    if (number == 0 || number > 0xFFFF || (number & 0xFF) == 0)
                        Invalid(at + ".number", "must be 1..65535 with a non-zero low byte");
                    // Two searches are needed: FindTest sees the markers already stored, while the
                    // tests of the marker being built are still in the local vector.
                    if (store.FindTest(number) || std::any_of(marker.tests.begin(), marker.tests.end(),
                                                              [&](const StoredTest& s) { return s.number == number; }))
                        Invalid(at + ".number", "used twice");
                    marker.tests.push_back({number, HexField(test, "header", at), HexField(test, "data", at)});
                }
            }
            store.markers.push_back(std::move(marker));
        }
    }
    // Done last, so a fault inside the identity or the markers is reported before the absence of
    // the other key.
    NeededKeys(root, "", storeKeys);
    return store;
}

}  // namespace

Store ParseStore(const std::string& jsonText) {
    try {
        return Parse(jsonText);
    } catch (const Broken& broken) {
        throw Told(broken, "");
    }
}

Store LoadStore(const std::string& path) {
    try {
        // With an error_code, status() reports a failure as file_type::none and does not throw.
        // That case is let through, so that opening the file supplies the reason.
        std::error_code error;
        const std::filesystem::file_type type = std::filesystem::status(path, error).type();
        if (type == std::filesystem::file_type::not_found) Invalid("", "no such file");
        if (type == std::filesystem::file_type::directory) Invalid("", "a folder, not a file");
        // A named pipe or a device would hold the open, or never end.
        if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::none)
            Invalid("", "not a plain file");
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // Taken at once, before a later call can overwrite errno.
            const int cause = errno;
            if (cause == EACCES || cause == EPERM) Invalid("", "this account may not read it");
            Invalid("", "cannot be read (" + std::generic_category().message(cause) + ")");
        }
        std::ostringstream text;
        // An empty file inserts nothing, which sets the fail bit of text; str() is still empty,
        // and Parse then reports that the file is empty.
        text << in.rdbuf();
        return Parse(text.str());
    } catch (const Broken& broken) {
        throw Told(broken, path);
    }
}

}  // namespace Sim
