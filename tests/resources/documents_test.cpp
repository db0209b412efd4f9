// The documents that ship in the add-in's Docs folder, as resources/make_documents.py writes them.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/vcl/RichText.h"
#include "tests/common/Files.h"

namespace {

std::string Doc(const std::string& name) { return ks6test::FileBytes(std::string(KS6_BINARY_DIR) + "/Docs/" + name); }

TEST(Documents, ReadMeAndHintsAreRichTextThatReadsAsGermanText) {
    for (const char* name : {"Readme_ger.rtf", "Hints_ger.rtf"}) {
        const std::string rtf = Doc(name);
        ASSERT_TRUE(Vcl::IsRichText(rtf)) << name;
        const UnicodeString text = Vcl::RichTextToText(rtf);
        for (const char16_t* markup : {u"\\par", u"\\'", u"\\b", u"\\rtf"})
            EXPECT_EQ(text.Pos(markup), 0) << name << ": markup left in the text";
        EXPECT_EQ(text.Pos(u"{"), 0) << name;
        EXPECT_EQ(text.Pos(u"Tahoma"), 0) << name << ": the font table is no text";
        EXPECT_GT(text.Pos(u"Messger\u00e4t"), 0) << name;
        EXPECT_GT(text.Pos(u"KESTA 6XX - VELTRONA"), 0) << name;
    }
    EXPECT_GT(Vcl::RichTextToText(Doc("Hints_ger.rtf")).Pos(u"Automatische Suche"), 0);
}

// A viewer finds every object through the cross-reference table, so each offset must be exact.
TEST(Documents, ManualIsAPdfWhoseOffsetsAndLengthsHold) {
    const std::string pdf = Doc("Manual_ger.pdf");
    ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    ASSERT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");

    std::smatch m;
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("startxref\n(\\d+)\n%%EOF\n$")));
    const std::size_t xref = std::stoul(m[1]);
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    ASSERT_TRUE(std::regex_search(pdf.cbegin() + std::ptrdiff_t(xref), pdf.cend(), m, std::regex("^xref\n0 (\\d+)\n")));
    const int objects = std::stoi(m[1]);
    std::size_t entry = xref + std::size_t(m.length(0)) + 20;  // after the free entry 0
    for (int n = 1; n < objects; ++n, entry += 20) {
        const std::size_t offset = std::stoul(pdf.substr(entry, 10));
        EXPECT_EQ(pdf.substr(entry + 10, 10), " 00000 n \n") << n;
        const std::string head = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n;
    }

    // Every stream is as long as its dictionary says; the page tree counts the pages.
    const std::regex stream("/Length (\\d+) >>\nstream\n");
    int streams = 0;
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), stream); it != std::sregex_iterator(); ++it, ++streams) {
        const std::size_t start = std::size_t(it->position(0) + it->length(0));
        EXPECT_EQ(pdf.compare(start + std::stoul((*it)[1]), 10, "\nendstream"), 0) << "stream " << streams;
    }
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/Count (\\d+)")));
    EXPECT_EQ(std::stoi(m[1]), streams);
    EXPECT_GE(streams, 1);
    // German letters in WinAnsi encoding, as the standard fonts take them.
    EXPECT_NE(pdf.find("(2. Messger\xe4t anschlie\xdf" "en) Tj"), std::string::npos);
}

}  // namespace
