#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"

namespace {

using namespace std::string_literals;

// Answers as editors save them. A mark of UTF-8 before an answer and a CR before its line end are no
// part of it; answers in UTF-16 or UTF-32, with their mark or without, in either byte order, give no
// answer at all, this line nor any after it: each of their lines holds a zero byte or starts with their
// mark, and their form is named instead.
TEST(RtlAnswerLines, AMarkOfUtf8IsNoPartOfAnAnswerAndWideAnswersAreNamed) {
    const struct {
        const char* label;
        std::string bytes;
        std::vector<std::string> answers;  // read before the input ends or its form shows
        EAnswerForm form;
    } cases[] = {
        {"UTF-8 with its mark, CR LF",
         "\xEF\xBB\xBF"
         "2\r\n3 COM4\r\n\r\n"s,
         {"2", "3 COM4", ""},
         EAnswerForm::Text},
        {"a mark alone is Enter", "\xEF\xBB\xBF\n1\n"s, {"", "1"}, EAnswerForm::Text},
        {"a mark inside an answer stays", "2 a\xEF\xBB\xBF\n"s, {"2 a\xEF\xBB\xBF"}, EAnswerForm::Text},
        {"UTF-16 LE with its mark",
         "\xFF\xFE"
         "2\0\r\0\n\0"
         "3\0\n\0"s,
         {},
         EAnswerForm::Utf16},
        {"UTF-16 LE without",
         "2\0\n\0"
         "3\0\n\0"s,
         {},
         EAnswerForm::Utf16},
        {"UTF-16 BE with its mark",
         "\xFE\xFF\0"
         "2\0\n"s,
         {},
         EAnswerForm::Utf16},
        {"UTF-16 with a character U+xx00",
         "\xFF\xFE"
         "2\0\0\x4E\n\0"s,
         {},
         EAnswerForm::Utf16},
        // Enter first, with line ends of LF alone: the mark stands alone before the first line end.
        {"UTF-16 LE with its mark, Enter first",
         "\xFF\xFE\n\0"
         "1\0\n\0"s,
         {},
         EAnswerForm::Utf16},
        {"UTF-16 BE with its mark, Enter first",
         "\xFE\xFF\0\n\0"
         "1\0\n"s,
         {},
         EAnswerForm::Utf16},
        {"UTF-32 LE with its mark, Enter first",
         "\xFF\xFE\0\0\n\0\0\0"
         "1\0\0\0\n\0\0\0"s,
         {},
         EAnswerForm::Utf32},
        {"UTF-32 LE with its mark",
         "\xFF\xFE\0\0"
         "2\0\0\0\n\0\0\0"s,
         {},
         EAnswerForm::Utf32},
        {"UTF-32 BE without",
         "\0\0\0"
         "2\0\0\0\n"s,
         {},
         EAnswerForm::Utf32},
        // The line that shows it is read after those that come before it.
        {"8-bit answers, then UTF-16",
         "1\n\xFF\xFE"
         "2\0\n\0"s,
         {"1"},
         EAnswerForm::Utf16},
        // Enter first without a mark, little endian: the line end alone leaves its zero bytes to the
        // next line; they are looked at before Enter is given.
        {"UTF-16 LE without, Enter first",
         "\n\0\n\0"
         "1\0\n\0"s,
         {},
         EAnswerForm::Utf16},
        {"UTF-16 LE without, Enter first, then a character U+xx00", "\n\0\0\x4E\n\0"s, {}, EAnswerForm::Utf16},
        {"UTF-32 LE without, Enter first",
         "\n\0\0\0"
         "1\0\0\0\n\0\0\0"s,
         {},
         EAnswerForm::Utf32},
        {"8-bit Enter, then answers", "\n\n1\n\n"s, {"", "", "1", ""}, EAnswerForm::Text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::istringstream in(c.bytes);
        std::vector<std::string> answers;
        std::string line;
        EAnswerForm form = EAnswerForm::Utf32;
        while (ReadAnswerLine(in, line, &form)) {
            EXPECT_EQ(form, EAnswerForm::Text);
            answers.push_back(line);
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(form, c.form);
        // Nothing more is read: whoever reads after this sees the input ended.
        EXPECT_TRUE(in.fail());
        EXPECT_FALSE(ReadAnswerLine(in, line));
    }
    EXPECT_EQ(std::string(AnswerFormName(EAnswerForm::Utf16)), "UTF-16");
    EXPECT_EQ(std::string(AnswerFormName(EAnswerForm::Utf32)), "UTF-32");
}

// Input read a byte at a time, as standard input is (no buffer holds what comes next): after an empty
// line the byte that follows is looked at only where one waits, so that Enter typed on a terminal waits
// for nothing. Where the zero byte of UTF-16 has not come yet, Enter is given, and the line after it
// names the form.
class CByteAtATime : public std::streambuf {
public:
    explicit CByteAtATime(std::string bytes) : fBytes(std::move(bytes)) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (fAt == fBytes.size()) return traits_type::eof();
        fByte = fBytes[fAt++];
        setg(&fByte, &fByte, &fByte + 1);
        return traits_type::to_int_type(fByte);
    }

private:
    std::string fBytes;
    std::size_t fAt = 0;
    char fByte = 0;
};

TEST(RtlAnswerLines, AfterAnEmptyLineOnlyAByteThatWaitsIsLookedAt) {
    for (const bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "the zero byte waits" : "nothing waits");
        CByteAtATime bytes(
            "\n\0"
            "1\0\n\0"s);
        std::istream in(&bytes);
        int asked = 0;
        std::string line;
        EAnswerForm form = EAnswerForm::Text;
        const bool read = ReadAnswerLine(in, line, &form, [&] {
            ++asked;
            return waits;
        });
        EXPECT_GT(asked, 0);
        EXPECT_EQ(read, !waits);
        EXPECT_EQ(form, waits ? EAnswerForm::Utf16 : EAnswerForm::Text);
        if (!waits) {
            EXPECT_EQ(line, "");
            EXPECT_FALSE(ReadAnswerLine(in, line, &form, [] { return false; }));
            EXPECT_EQ(form, EAnswerForm::Utf16);
        }
    }
}

}  // namespace
