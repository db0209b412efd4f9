#include "platform/vcl/RichText.h"

#include <cctype>
#include <string>
#include <vector>

namespace Vcl {

namespace {

// Groups whose content is no text of the document.
constexpr std::string_view kHiddenGroups[] = {
    "fonttbl",   "colortbl",          "stylesheet", "info",      "pict",      "object",    "header",    "headerl",
    "headerr",   "headerf",           "footer",     "footerl",   "footerr",   "footerf",   "footnote",  "fldinst",
    "listtable", "listoverridetable", "rsidtbl",    "xmlnsdecl", "generator", "themedata", "datastore",
};

// Control words that stand for one character.
struct CharWord {
    std::string_view word;
    char16_t ch;
};
constexpr CharWord kCharWords[] = {
    {"par", u'\n'},        {"line", u'\n'},       {"sect", u'\n'},          {"page", u'\n'},
    {"tab", u'\t'},        {"emdash", u'\u2014'}, {"endash", u'\u2013'},    {"bullet", u'\u2022'},
    {"lquote", u'\u2018'}, {"rquote", u'\u2019'}, {"ldblquote", u'\u201c'}, {"rdblquote", u'\u201d'},
    {"emspace", u' '},     {"enspace", u' '},     {"qmspace", u' '},
};

struct GroupState {
    bool hidden = false;
    int skipAfterUnicode = 1;  // \ucN: fallback characters that follow a \u character
};

// Views the caller's bytes without copying them, so they must outlive the reader. Run uses up the
// input, so a reader serves for one run.
class Reader {
public:
    explicit Reader(std::string_view rtf) : in_(rtf) {}

    UnicodeString Run() {
        // The first state stands for text outside any group. It is not popped even by a surplus
        // closing brace, so groups.back() is always valid.
        std::vector<GroupState> groups{GroupState{}};
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                // A brace ends the skipping of fallback characters, even if fewer than announced
                // have come.
                pendingSkip_ = 0;
                groups.push_back(groups.back());
                // Stays true just for the next token: only there can a word or \* name a
                // destination to hide.
                groupStart_ = true;
                continue;
            }
            if (c == '}') {
                pendingSkip_ = 0;
                if (groups.size() > 1) groups.pop_back();
                groupStart_ = false;
                continue;
            }
            GroupState& group = groups.back();
            if (c == '\\') {
                ControlSymbolOrWord(group);
            } else if (c != '\r' && c != '\n') {
                Emit(group, Cp1252ToUtf16(static_cast<unsigned char>(c)));
            }
            groupStart_ = false;
        }
        return UnicodeString(out_);
    }

private:
    void Emit(const GroupState& group, char16_t ch) {
        if (pendingSkip_ > 0) {
            --pendingSkip_;
            return;
        }
        if (!group.hidden) out_.push_back(ch);
    }

    void ControlSymbolOrWord(GroupState& group) {
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        // A symbol is a single character after the backslash, with no parameter and no delimiting
        // space to take.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            ControlSymbol(group, c);
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        bool hasParameter = false;
        long parameter = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            hasParameter = true;
            // Stops growing once it reaches 1000000, so it stays at 9999999 or less and cannot
            // overflow a 32-bit long. Further digits are still consumed, or they would appear as
            // text.
            if (parameter < 1000000) parameter = parameter * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative) parameter = -parameter;
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the word's delimiter belongs to it
        ControlWord(group, word, hasParameter, parameter);
    }

    void ControlSymbol(GroupState& group, char c) {
        switch (c) {
            case '\\':
            case '{':
            case '}':
                Emit(group, char16_t(c));
                break;
            case '~':
                Emit(group, u'\u00a0');
                break;
            case '_':
                Emit(group, u'-');
                break;
            case '-':
                break;  // optional hyphen
            case '\r':
            case '\n':
                Emit(group, u'\n');
                break;  // a backslash before a line end is \par
            case '*':
                if (groupStart_) group.hidden = true;
                break;  // a destination a reader may skip
            case '\'': {
                const int high = pos_ < in_.size() ? HexDigit(in_[pos_]) : -1;
                const int low = pos_ + 1 < in_.size() ? HexDigit(in_[pos_ + 1]) : -1;
                // A malformed escape consumes only \' and leaves what follows to be read as text.
                // A good one such as \'e9 gives 14 * 16 + 9 = 233, the letter é.
                if (high < 0 || low < 0) break;
                pos_ += 2;
                Emit(group, Cp1252ToUtf16(static_cast<unsigned char>(high * 16 + low)));
                break;
            }
            default:
                break;
        }
    }

    void ControlWord(GroupState& group, std::string_view word, bool hasParameter, long parameter) {
        const bool atGroupStart = groupStart_;
        groupStart_ = false;
        // Hiding lasts until the group's closing brace. A group begun with \* is hidden already,
        // so its destination word need not be in the list.
        if (atGroupStart)
            for (std::string_view hidden : kHiddenGroups)
                if (word == hidden) {
                    group.hidden = true;
                    return;
                }
        if (word == "u" && hasParameter) {
            // A signed 16-bit number: characters above U+7FFF come negative.
            Emit(group, char16_t(parameter < 0 ? parameter + 65536 : parameter));
            // Set after Emit, or the character would be swallowed by its own count.
            pendingSkip_ = group.skipAfterUnicode;
            return;
        }
        if (word == "uc" && hasParameter) {
            // A negative count is taken as 0, meaning that no fallback follows.
            group.skipAfterUnicode = parameter < 0 ? 0 : int(parameter);
            return;
        }
        for (const CharWord& w : kCharWords)
            if (word == w.word) {
                Emit(group, w.ch);
                return;
            }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::u16string out_;
    bool groupStart_ = false;
    int pendingSkip_ = 0;
};

}  // namespace

// Input shorter than five bytes just compares unequal, since substr shortens the piece.
bool IsRichText(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

// Does not check for the Rich Text start: plain text would pass through with its line ends
// dropped, so ask IsRichText first.
UnicodeString RichTextToText(std::string_view rtf) { return Reader(rtf).Run(); }

}  // namespace Vcl
