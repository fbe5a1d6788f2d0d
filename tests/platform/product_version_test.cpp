/*
 * Checks how the product version is read back out of ELF files and turned into a short tag.
 * GetProductVersion runs on a probe built with a known version, on copies of it, on files without
 * a version record, and on hand-made images of each class and byte order. The DamagedProbe fixture
 * loads the probe, finds its section header table and the section named kProductVersionSection,
 * and writes altered copies to a temporary file; every damaged copy must give empty text.
 */
#include "platform/product_version.h"

#include "platform/executable.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <elf.h>

namespace varnel::platform {
namespace {

using varnel::test::readFile;
using varnel::test::TempDir;
using varnel::test::writeFile;

const std::filesystem::path kProbe = VARNEL_VERSION_PROBE; // built with version 3.8.1

TEST(VersionTag, FromProductVersion)
{
    // The tag keeps the text before the second dot, or before the only dot, or nothing when there
    // is no dot: "5.2" gives "V5", "3..1" gives "V3." and "1.2.3-rc1" gives "V1.2".
    const struct {
        const char* version;
        const char* tag;
    } cases[] = {
        {"3.8.1", "V3.8"}, {"10.12.3", "V10.12"}, {"5.2", "V5"},    {"4", "V"},
        {"", "V"},         {"3.8.1.7", "V3.8"},   {"3.8.", "V3.8"}, {".5", "V"},
        {"3..1", "V3."},   {"1.2.3-rc1", "V1.2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionTagFromProductVersion(c.version), c.tag) << '"' << c.version << '"';
}

TEST(ProductVersion, ReadBackFromTheBuiltExecutable)
{
    EXPECT_EQ(GetProductVersion(kProbe), "3.8.1");
}

TEST(ProductVersion, RunningExecutableReadsItsOwnVersionAndDirectory)
{
    // The probe prints GetProductVersion(executablePath()) and executableDirectory();
    // a copy elsewhere must report the copy's directory.
    TempDir dir;
    const std::filesystem::path copy = dir / "moved probe";
    std::filesystem::copy_file(kProbe, copy);
    for (const std::filesystem::path& program : {kProbe, copy}) {
        SCOPED_TRACE(program.string());
        // Single quotes keep the space in "moved probe" from splitting the shell command that
        // popen runs.
        const std::string command = std::string("'").append(program.string()).append("'");
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        // fgets reads at most 511 characters at a time, so the loop gathers the whole output
        // whatever its length.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        // pclose returns the probe's exit status, so anything but a normal exit with 0 fails here.
        ASSERT_EQ(::pclose(pipe), 0);
        // The directory ends with a slash, and the copy must report its own directory, not the
        // probe's.
        EXPECT_EQ(output,
                  std::string("3.8.1\n").append(program.parent_path().string()).append("/\n"));
    }
}

TEST(ProductVersion, FilesWithoutAVersionGiveEmptyText)
{
    TempDir dir;
    writeFile(dir / "empty", "");
    writeFile(dir / "text", "VARNEL_PRODUCT_VERSION=3.8.1\n");
    writeFile(dir / "magic-only", "\x7f"
                                  "ELF");
    // Seven identification bytes plus 57 zeros make exactly the 64 bytes of an Elf64_Ehdr, so the
    // header is whole but every field after the identification is zero.
    writeFile(dir / "header-only", std::string("\x7f"
                                               "ELF\x02\x01\x01",
                                               7) +
                                       std::string(57, '\0'));
    std::filesystem::create_directory(dir / "directory");

    EXPECT_EQ(GetProductVersion(executablePath()), ""); // the test program has no version record
    for (const char* name : {"missing", "empty", "text", "magic-only", "header-only", "directory"})
        EXPECT_EQ(GetProductVersion(dir / name), "") << name;
}

// Damaged copies of the probe: every cut and every broken header gives empty
// text, never a crash or a read outside the file.
class DamagedProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // image keeps the intact probe; each altered copy starts from it, so one change never
        // carries into the next.
        image = readFile(kProbe);
        ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
        std::memcpy(&header, image.data(), sizeof header);
        // The fixture reads the header through Elf64 structures, so a probe of another class stops
        // the test here.
        ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
        for (std::size_t i = 0; i < header.e_shnum; ++i)
            sections.push_back(sectionHeader(i));
        // at() throws if e_shstrndx is not a valid index into the table just read, failing the
        // setup.
        const Elf64_Shdr& names = sections.at(header.e_shstrndx);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (image.c_str() + names.sh_offset + sections[i].sh_name == kProductVersionSection)
                versionIndex = i;
        }
        // 0 is the reserved null section index, so it still means the version section was not
        // found.
        ASSERT_NE(versionIndex, 0u);
    }

    Elf64_Shdr sectionHeader(std::size_t index) const
    {
        Elf64_Shdr section;
        // Entries are taken to be sizeof(Elf64_Shdr) apart, starting at e_shoff.
        std::memcpy(&section, image.data() + header.e_shoff + index * sizeof section,
                    sizeof section);
        return section;
    }

    std::string withSection(std::size_t index, const std::function<void(Elf64_Shdr&)>& change) const
    {
        std::string copy = image;
        Elf64_Shdr section = sections[index];
        change(section);
        std::memcpy(copy.data() + header.e_shoff + index * sizeof section, &section,
                    sizeof section);
        return copy;
    }

    std::string withHeader(const std::function<void(Elf64_Ehdr&)>& change) const
    {
        std::string copy = image;
        Elf64_Ehdr changed = header;
        change(changed);
        std::memcpy(copy.data(), &changed, sizeof changed);
        return copy;
    }

    std::string versionOf(const std::string& content) const
    {
        // Each call overwrites the same file, so only the latest content is read.
        writeFile(dir / "damaged", content);
        return GetProductVersion(dir / "damaged");
    }

    TempDir dir;
    std::string image;
    Elf64_Ehdr header{};
    std::vector<Elf64_Shdr> sections;
    std::size_t versionIndex = 0;
};

TEST_F(DamagedProbe, IntactCopyStillReads)
{
    EXPECT_EQ(versionOf(image), "3.8.1");
}

TEST_F(DamagedProbe, TruncatedAnywhere)
{
    // Every length below 200 covers the file header byte by byte, longer lengths are sampled every
    // 997 bytes, and every length from 100 bytes before the section header table onward cuts the
    // table at each byte.
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < 200; ++n)
        cuts.push_back(n);
    for (std::size_t n = 200; n < image.size(); n += 997)
        cuts.push_back(n);
    for (std::size_t n = header.e_shoff > 100 ? header.e_shoff - 100 : 0; n < image.size(); ++n)
        cuts.push_back(n);
    // Computed in 64 bits, so e_shnum times e_shentsize cannot wrap.
    const std::uint64_t tableEnd =
        header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize;
    for (const std::size_t cut : cuts) {
        const std::string version = versionOf(image.substr(0, cut));
        // A cut before tableEnd leaves the table incomplete, so nothing may be read; past it the
        // version data may or may not survive, so empty text or the full version is accepted,
        // never part of it.
        if (cut < tableEnd)
            ASSERT_EQ(version, "") << "cut at " << cut;
        else
            ASSERT_TRUE(version.empty() || version == "3.8.1") << "cut at " << cut;
    }
}

TEST_F(DamagedProbe, BrokenFileHeader)
{
    // Each change alone breaks one field: the magic, an unknown class or byte order, a byte order
    // or class that misreads the data, a table offset of zero, near the top of the range or
    // shifted by one, an entry size of 0 or 1, too many or no sections, and a name table index out
    // of range, SHN_XINDEX or the null section.
    const std::function<void(Elf64_Ehdr&)> changes[] = {
        [](Elf64_Ehdr& h) { h.e_ident[EI_MAG1] = 'X'; },
        [](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = 7; },
        [](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = 9; },
        [](Elf64_Ehdr& h) { h.e_ident[EI_DATA] = ELFDATA2MSB; },
        [](Elf64_Ehdr& h) { h.e_ident[EI_CLASS] = ELFCLASS32; },
        [](Elf64_Ehdr& h) { h.e_shoff = 0; },
        [](Elf64_Ehdr& h) { h.e_shoff = UINT64_MAX - 8; },
        [](Elf64_Ehdr& h) { h.e_shoff += 1; },
        [](Elf64_Ehdr& h) { h.e_shentsize = 0; },
        [](Elf64_Ehdr& h) { h.e_shentsize = 1; },
        [](Elf64_Ehdr& h) { h.e_shnum = 0xFFFF; },
        [](Elf64_Ehdr& h) { h.e_shnum = 0; },
        [](Elf64_Ehdr& h) { h.e_shstrndx = h.e_shnum; },
        [](Elf64_Ehdr& h) { h.e_shstrndx = SHN_XINDEX; },
        [](Elf64_Ehdr& h) { h.e_shstrndx = 0; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i)
        EXPECT_EQ(versionOf(withHeader(changes[i])), "") << "change " << i;
}

TEST_F(DamagedProbe, BrokenSectionHeaders)
{
    const std::size_t names = header.e_shstrndx;
    // The name table gets an offset near the top of the range, a size that overflows or exceeds
    // the file, or no data; the version section gets a name offset outside the table, an offset or
    // size running past the file, or no data.
    const struct {
        std::size_t section;
        std::function<void(Elf64_Shdr&)> change;
    } changes[] = {
        {names, [](Elf64_Shdr& s) { s.sh_offset = UINT64_MAX - 2; }},
        {names, [](Elf64_Shdr& s) { s.sh_size = UINT64_MAX; }},
        {names, [&](Elf64_Shdr& s) { s.sh_size = image.size(); }},
        {names, [](Elf64_Shdr& s) { s.sh_type = SHT_NOBITS; }},
        {versionIndex, [](Elf64_Shdr& s) { s.sh_name = 0xFFFFFFFF; }},
        {versionIndex, [](Elf64_Shdr& s) { s.sh_offset = UINT64_MAX - 4; }},
        {versionIndex, [&](Elf64_Shdr& s) { s.sh_offset = image.size() - 3; }},
        {versionIndex, [](Elf64_Shdr& s) { s.sh_size = UINT64_MAX; }},
        {versionIndex, [](Elf64_Shdr& s) { s.sh_size = 5; }}, // marker cut short
        {versionIndex, [](Elf64_Shdr& s) { s.sh_type = SHT_NOBITS; }},
        {versionIndex, [](Elf64_Shdr& s) { s.sh_offset += 1; }}, // marker no longer at the start
    };
    for (std::size_t i = 0; i < std::size(changes); ++i)
        EXPECT_EQ(versionOf(withSection(changes[i].section, changes[i].change)), "")
            << "change " << i;
}

TEST_F(DamagedProbe, NameTableWithoutTerminator)
{
    // The version section's name runs to the very end of the name table.
    const std::size_t names = header.e_shstrndx;
    const Elf64_Shdr table = sections[names];
    // The new size ends the table at the last byte of the version section's name, leaving its NUL
    // outside.
    std::string copy = withSection(names, [&](Elf64_Shdr& s) {
        s.sh_size = sections[versionIndex].sh_name + kProductVersionSection.size();
    });
    // Confirms the name really sits there, so the shrink removes only its terminator.
    ASSERT_EQ(copy.compare(table.sh_offset + sections[versionIndex].sh_name,
                           kProductVersionSection.size(), kProductVersionSection),
              0);
    // A name that reaches the end of the table without a NUL must not match.
    EXPECT_EQ(versionOf(copy), "");
}

// A small hand-made image covers the byte orders and classes the build does not produce.
std::string makeElfImage(bool is64, bool bigEndian, bool extendedNumbering,
                         const std::string& record)
{
    // Index 0 is the empty name, ".shstrtab" starts at 1 and the version section's name at 11, the
    // offsets given to section() below.
    const std::string nameTable =
        std::string("\0.shstrtab\0", 11) + std::string(kProductVersionSection) + '\0';
    // 52 and 64 bytes are the ELF file header sizes, 40 and 64 the section header sizes, for 32
    // and 64 bits.
    const std::uint64_t headerSize = is64 ? 64 : 52;
    const std::uint64_t sectionSize = is64 ? 64 : 40;
    const std::uint64_t namesOffset = headerSize;
    const std::uint64_t recordOffset = namesOffset + nameTable.size();
    const std::uint64_t tableOffset = recordOffset + record.size();
    // File header, name table, record, then three section headers; the zero fill leaves every
    // unset field 0, including all of section 0 when numbering is not extended.
    std::string image(tableOffset + 3 * sectionSize, '\0');

    // Writes value as width bytes in the chosen byte order: 0x0102 in two bytes becomes 01 02
    // big-endian and 02 01 little-endian.
    auto put = [&](std::uint64_t offset, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            image[offset + static_cast<std::uint64_t>(i)] =
                static_cast<char>((value >> shift) & 0xFF);
        }
    };
    image.replace(0, 4,
                  "\x7f"
                  "ELF");
    image[EI_CLASS] = static_cast<char>(is64 ? ELFCLASS64 : ELFCLASS32);
    image[EI_DATA] = static_cast<char>(bigEndian ? ELFDATA2MSB : ELFDATA2LSB);
    image[EI_VERSION] = EV_CURRENT;
    const int word = is64 ? 8 : 4;
    // Offsets differ by class because e_entry, e_phoff and e_shoff are 8 bytes wide in 64-bit
    // files and 4 in 32-bit ones.
    put(is64 ? 0x28 : 0x20, tableOffset, word);            // e_shoff
    put(is64 ? 0x3A : 0x2E, sectionSize, 2);               // e_shentsize
    put(is64 ? 0x3C : 0x30, extendedNumbering ? 0 : 3, 2); // e_shnum
    put(is64 ? 0x3E : 0x32, extendedNumbering ? SHN_XINDEX : 1, 2);
    image.replace(namesOffset, nameTable.size(), nameTable);
    image.replace(recordOffset, record.size(), record);

    // Writes only name, type, offset, size and link; flags, address and the rest stay zero.
    auto section = [&](std::uint64_t index, std::uint64_t name, std::uint64_t type,
                       std::uint64_t offset, std::uint64_t size, std::uint64_t link) {
        const std::uint64_t at = tableOffset + index * sectionSize;
        put(at + 0, name, 4);
        put(at + 4, type, 4);
        put(at + (is64 ? 24 : 16), offset, word);
        put(at + (is64 ? 32 : 20), size, word);
        put(at + (is64 ? 40 : 24), link, 4);
    };
    if (extendedNumbering)
        section(0, 0, SHT_NULL, 0, 3, 1); // real count in sh_size, name table index in sh_link
    section(1, 1, SHT_STRTAB, namesOffset, nameTable.size(), 0);
    section(2, 11, SHT_PROGBITS, recordOffset, record.size(), 0);
    return image;
}

TEST(ProductVersion, AnyClassAndByteOrder)
{
    TempDir dir;
    const std::string record = std::string(kProductVersionMarker) + "9.4.2" + '\0';
    // All eight combinations of class, byte order and numbering style must yield the same version.
    for (const bool is64 : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            for (const bool extended : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "64-bit " << is64 << ", big-endian " << bigEndian
                             << ", extended numbering " << extended);
                writeFile(dir / "image", makeElfImage(is64, bigEndian, extended, record));
                EXPECT_EQ(GetProductVersion(dir / "image"), "9.4.2");
            }
        }
    }
    // Without a terminating NUL the record ends with its section.
    writeFile(dir / "image",
              makeElfImage(true, false, false, std::string(kProductVersionMarker) + "1.0"));
    EXPECT_EQ(GetProductVersion(dir / "image"), "1.0");
    // Without the marker at the start, the section's content is not taken as a version.
    writeFile(dir / "image", makeElfImage(true, false, false, "OTHER_RECORD=1.0"));
    EXPECT_EQ(GetProductVersion(dir / "image"), "");
}

} // namespace
} // namespace varnel::platform
