// The documents that ship in the add-in's Docs folder, as resources/make_documents.py writes them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/posix/Process.h"
#include "platform/vcl/RichText.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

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

// The decimal digits at `at`, or none; `end` is left after them.
std::optional<std::size_t> DigitsAt(const std::string& text, std::size_t at, std::size_t& end) {
    end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at) return std::nullopt;
    return std::stoul(text.substr(at, end - at));
}

// A viewer finds every object through the cross-reference table, so each offset must be exact.
TEST(Documents, ManualIsAPdfWhoseOffsetsAndLengthsHold) {
    const std::string pdf = Doc("Manual_ger.pdf");
    ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    ASSERT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");

    std::size_t end = 0;
    const std::size_t startxref = pdf.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const auto xrefAt = DigitsAt(pdf, startxref + 10, end);
    ASSERT_TRUE(xrefAt && pdf.compare(end, std::string::npos, "\n%%EOF\n") == 0);
    const std::size_t xref = *xrefAt;
    ASSERT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0);
    const auto objectCount = DigitsAt(pdf, xref + 7, end);
    ASSERT_TRUE(objectCount && end < pdf.size() && pdf[end] == '\n');
    const int objects = int(*objectCount);
    std::size_t entry = end + 1 + 20;  // after the free entry 0
    for (int n = 1; n < objects; ++n, entry += 20) {
        const std::size_t offset = std::stoul(pdf.substr(entry, 10));
        EXPECT_EQ(pdf.substr(entry + 10, 10), " 00000 n \n") << n;
        const std::string head = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n;
    }

    // Every stream is as long as its dictionary says; the page tree counts the pages.
    const std::string streamStart = " >>\nstream\n";
    int streams = 0;
    for (std::size_t at = pdf.find("/Length "); at != std::string::npos; at = pdf.find("/Length ", at + 1)) {
        const auto length = DigitsAt(pdf, at + 8, end);
        if (!length || pdf.compare(end, streamStart.size(), streamStart) != 0) continue;
        EXPECT_EQ(pdf.compare(end + streamStart.size() + *length, 10, "\nendstream"), 0) << "stream " << streams;
        ++streams;
    }
    const std::size_t count = pdf.find("/Count ");
    ASSERT_NE(count, std::string::npos);
    const auto pages = DigitsAt(pdf, count + 7, end);
    ASSERT_TRUE(pages);
    EXPECT_EQ(int(*pages), streams);
    EXPECT_GE(streams, 1);
    // German letters in WinAnsi encoding, as the standard fonts take them.
    EXPECT_NE(pdf.find("(2. Messger\xe4t anschlie\xdf"
                       "en) Tj"),
              std::string::npos);
}

// The replay without the instrument needs F10 to show the data-file selector; "Hilfe" is greyed
// out where no help file ships, so the read-me points to the manual instead.
TEST(Documents, ReadMeAndManualTellTheReplayStepsAndPointToTheManual) {
    const UnicodeString readMe = Vcl::RichTextToText(Doc("Readme_ger.rtf"));
    const std::string manual = Doc("Manual_ger.pdf");
    for (const char* step : {"KESTA 6XX - VELTRONA - Optionen", "Kommunikation", "F10", "Data file mode=from"}) {
        EXPECT_GT(readMe.Pos(UnicodeString::FromUtf8(step)), 0) << step;
        EXPECT_NE(manual.find(step), std::string::npos) << step;
    }
    EXPECT_EQ(readMe.Pos(u"\u201eHilfe\u201c"), 0);
    EXPECT_GT(readMe.Pos(u"Men\u00fcpunkt \u201eHandbuch\u201c"), 0);
}

// The documents in resources/Docs are what the script writes from its texts today: a text changed
// in the script and not written out would ship the old words.
TEST(Documents, TheShippedDocumentsAreWhatTheScriptWrites) {
    const ks6test::TempFolder written("ks6-documents-");
    const std::string script = std::string(KS6_SOURCE_DIR) + "/resources/make_documents.py";
    const Posix::ProcessResult run = Posix::RunProcess("python3", {script, written.Native()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    for (const char* name : {"Readme_ger.rtf", "Hints_ger.rtf", "Manual_ger.pdf"}) {
        const std::string shipped = ks6test::FileBytes(std::string(KS6_SOURCE_DIR) + "/resources/Docs/" + name);
        EXPECT_FALSE(shipped.empty()) << name;
        EXPECT_TRUE(ks6test::FileBytes(written / name) == shipped)
            << "resources/Docs/" << name << " is stale: run python3 resources/make_documents.py";
    }
}

}  // namespace
