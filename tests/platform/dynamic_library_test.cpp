// A library the loader cannot load for want of the process's own means (descriptors, memory) is told
// apart from a file that is no library this machine can load, by the loader's words and the file.
#include <gtest/gtest.h>

#include <elf.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "tests/common/FewDescriptors.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kLibrary = std::string(KS6_BINARY_DIR) + "/ks6addin.so";

// The beginning of the library, its ELF header with the byte at the offset changed.
fs::path ChangedCopy(const fs::path& folder, const char* name, std::size_t offset, unsigned char value) {
    std::string bytes(4096, '\0');
    std::ifstream(kLibrary, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    bytes[offset] = char(value);
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder / name;
}

TEST(DynamicLibrary, TheLoadersWordsTellALackOfTheProcesssOwnMeansFromAFileItCannotLoad) {
    ks6test::TempFolder folder("dynamic-library-");
    const fs::path text = folder.Path() / "text.so";
    std::ofstream(text) << "not what the loader wants there";
    // The same header but for its class, or for its machine.
    const fs::path otherClass =
        ChangedCopy(folder.Path(), "class.so", EI_CLASS, sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64);
    const fs::path otherMachine = ChangedCopy(folder.Path(), "machine.so", offsetof(Elf64_Ehdr, e_machine), EM_S390);
    const struct {
        const char* label;
        std::string path, words;
        int lack;
    } cases[] = {
        {"a segment of the library that cannot be mapped", kLibrary,
         kLibrary + ": failed to map segment from shared object", ENOMEM},
        {"its zero-fill pages", kLibrary, kLibrary + ": cannot map zero-fill pages", ENOMEM},
        {"an allocation of the loader's", kLibrary, kLibrary + ": cannot allocate memory: " + std::strerror(ENOMEM),
         ENOMEM},
        {"no descriptor left", kLibrary, kLibrary + ": cannot open shared object file: " + std::strerror(EMFILE),
         EMFILE},
        {"no descriptor left in the system", kLibrary,
         kLibrary + ": cannot open shared object file: " + std::strerror(ENFILE), ENFILE},
        {"no descriptor left, before the loader has its texts", kLibrary,
         "libz.so.1: cannot open shared object file: Error 24", EMFILE},
        // The loader's own bound, which no limit of the process's raises.
        {"the static TLS block", kLibrary, kLibrary + ": cannot allocate memory in static TLS block", 0},
        {"a header it cannot read", kLibrary, kLibrary + ": invalid ELF header", 0},
        // A mapping that fails for a file that is no shared object of this machine is the file's.
        {"a text file", text.string(), text.string() + ": failed to map segment from shared object", 0},
        {"a library of the other class", otherClass.string(),
         otherClass.string() + ": failed to map segment from shared object", 0},
        {"a library of another machine", otherMachine.string(),
         otherMachine.string() + ": failed to map segment from shared object", 0},
        {"no file under the name", (folder.Path() / "none.so").string(),
         (folder.Path() / "none.so").string() + ": failed to map segment from shared object", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Platform::LoaderLack(c.path, c.words), c.lack);
    }
}

// No descriptor left as the library is opened: the load fails, told as the process's own lack, not as
// a file that cannot be opened.
TEST(DynamicLibrary, ALoadWithoutADescriptorLeftIsTheProcesssOwnLack) {
    Platform::CDynamicLibrary library;
    bool opened = false;
    {
        ks6test::CFewDescriptors descriptors;
        descriptors.TakeAll();
        opened = library.Open(kLibrary);
        descriptors.GiveBack();
        EXPECT_TRUE(descriptors.Took());
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(library.OwnLack(), EMFILE) << library.Error();
    ASSERT_TRUE(library.Open(kLibrary)) << library.Error();
    EXPECT_EQ(library.OwnLack(), 0);
}

}  // namespace
