/*
 * Reads a version text stored in a named section of an ELF file, using positioned reads only.
 * ElfFile refuses reads outside the file, and FieldReader decodes fields in the file's byte order.
 * SectionTable parses the header of either class and byte order, looks sections up by name and
 * reads their bytes, checking offsets and sizes against the file. GetProductVersion chains these
 * and returns an empty text at the first failure. versionTagFromProductVersion shortens a version
 * to a tag.
 */
#include "platform/product_version.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::platform {

namespace {

// Beyond these sizes the file is not one of ours; refusing keeps a damaged
// header from making us read or allocate without bound.
constexpr std::uint64_t kMaxSectionNameTable = 1u << 20;
constexpr std::uint64_t kMaxSectionCount = 1u << 16;
// Only this many bytes of the version section are read, whatever size the section claims.
constexpr std::uint64_t kMaxRecordSize = 4096;

class ElfFile {
public:
    explicit ElfFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;
    ~ElfFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Reads exactly length bytes at offset; false when any of them lies outside the file.
    bool read(std::uint64_t offset, std::uint64_t length, unsigned char* out) const
    {
        // Written as length > size_ - offset so that offset + length cannot overflow. The offset
        // test comes first so the subtraction cannot wrap.
        if (offset > size_ || length > size_ - offset)
            return false;
        while (length > 0) {
            const ssize_t got =
                ::pread(fd_, out, static_cast<std::size_t>(length), static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero bytes means the file ended early, for example because it shrank after the
            // fstat.
            if (got <= 0)
                return false;
            const auto count = static_cast<std::uint64_t>(got);
            out += count;
            offset += count;
            length -= count;
        }
        return true;
    }

    std::uint64_t size() const noexcept { return size_; }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// Field access on raw header bytes in the file's own byte order.
class FieldReader {
public:
    FieldReader(const unsigned char* bytes, bool bigEndian)
        : bytes_(bytes)
        , bigEndian_(bigEndian)
    {}

    // Builds the value most significant byte first: little-endian bytes 0x34 0x12 at width 2 give
    // 0x1234. The caller keeps offset + width inside the buffer.
    std::uint64_t get(std::size_t offset, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t index = bigEndian_ ? i : width - 1 - i;
            value = (value << 8) | bytes_[offset + index];
        }
        return value;
    }

private:
    const unsigned char* bytes_;
    bool bigEndian_;
};

// Only the section header fields the lookup uses, widened to 64 bits for both classes.
struct SectionHeader {
    std::uint64_t name = 0;
    std::uint64_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t link = 0;
};

class SectionTable {
public:
    static std::optional<SectionTable> open(const ElfFile& file)
    {
        std::array<unsigned char, sizeof(Elf64_Ehdr)> header{};
        // The identification bytes come first, since the class in them decides how long the rest
        // of the header is.
        if (!file.read(0, EI_NIDENT, header.data()))
            return std::nullopt;
        if (header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 ||
            header[EI_MAG2] != ELFMAG2 || header[EI_MAG3] != ELFMAG3)
            return std::nullopt;
        const bool is64 = header[EI_CLASS] == ELFCLASS64;
        if (!is64 && header[EI_CLASS] != ELFCLASS32)
            return std::nullopt;
        if (header[EI_DATA] != ELFDATA2LSB && header[EI_DATA] != ELFDATA2MSB)
            return std::nullopt;
        const bool bigEndian = header[EI_DATA] == ELFDATA2MSB;
        const std::size_t headerSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
        if (!file.read(0, headerSize, header.data()))
            return std::nullopt;

        const FieldReader fields(header.data(), bigEndian);
        SectionTable table(file, is64, bigEndian);
        if (is64) {
            table.offset_ = fields.get(offsetof(Elf64_Ehdr, e_shoff), 8);
            table.entrySize_ = fields.get(offsetof(Elf64_Ehdr, e_shentsize), 2);
            table.count_ = fields.get(offsetof(Elf64_Ehdr, e_shnum), 2);
            table.nameTableIndex_ = fields.get(offsetof(Elf64_Ehdr, e_shstrndx), 2);
        } else {
            table.offset_ = fields.get(offsetof(Elf32_Ehdr, e_shoff), 4);
            table.entrySize_ = fields.get(offsetof(Elf32_Ehdr, e_shentsize), 2);
            table.count_ = fields.get(offsetof(Elf32_Ehdr, e_shnum), 2);
            table.nameTableIndex_ = fields.get(offsetof(Elf32_Ehdr, e_shstrndx), 2);
        }
        // A zero offset means there is no section table. An entry size below the class's header
        // size is refused, which also keeps the divisions by entrySize_ from dividing by zero.
        if (table.offset_ == 0 || table.entrySize_ < table.headerSize())
            return std::nullopt;

        // Many sections: the real count and name table index sit in section 0.
        if (table.count_ == 0 || table.nameTableIndex_ == SHN_XINDEX) {
            const std::optional<SectionHeader> first = table.readHeader(0);
            if (!first)
                return std::nullopt;
            if (table.count_ == 0)
                table.count_ = first->size;
            if (table.nameTableIndex_ == SHN_XINDEX)
                table.nameTableIndex_ = first->link;
        }
        if (table.count_ == 0 || table.count_ > kMaxSectionCount ||
            table.nameTableIndex_ >= table.count_)
            return std::nullopt;
        // The table must lie inside the file. With a 10000-byte file, offset 9000 and 64-byte
        // entries, at most 15 sections fit. The min keeps an offset past the end from wrapping.
        if (table.count_ > (file.size() - std::min(file.size(), table.offset_)) / table.entrySize_)
            return std::nullopt;
        return table;
    }

    std::optional<SectionHeader> find(std::string_view wantedName) const
    {
        const std::optional<SectionHeader> names = readHeader(nameTableIndex_);
        // A SHT_NOBITS section occupies no bytes in the file, so it cannot serve as a name table.
        if (!names || names->type == SHT_NOBITS || names->size == 0 ||
            names->size > kMaxSectionNameTable)
            return std::nullopt;
        std::vector<unsigned char> nameTable(static_cast<std::size_t>(names->size));
        if (!file_.read(names->offset, names->size, nameTable.data()))
            return std::nullopt;

        // Section 0 is the null entry and is skipped. A header that cannot be read ends the search
        // with nothing, and the first section with the wanted name wins.
        for (std::uint64_t index = 1; index < count_; ++index) {
            const std::optional<SectionHeader> section = readHeader(index);
            if (!section)
                return std::nullopt;
            // sh_name is an offset into the name table; an offset past its end is skipped.
            if (section->name >= nameTable.size())
                continue;
            const auto begin = nameTable.begin() + static_cast<std::ptrdiff_t>(section->name);
            const auto end = std::find(begin, nameTable.end(), '\0');
            if (end == nameTable.end())
                continue; // a name without its terminator is not trusted
            const std::string_view name(reinterpret_cast<const char*>(&*begin),
                                        static_cast<std::size_t>(end - begin));
            if (name == wantedName)
                return section;
        }
        return std::nullopt;
    }

    std::optional<std::vector<unsigned char>> contents(const SectionHeader& section,
                                                       std::uint64_t limit) const
    {
        // A section that claims more than the file holds belongs to a damaged file.
        if (section.type == SHT_NOBITS || section.offset > file_.size() ||
            section.size > file_.size() - section.offset)
            return std::nullopt;
        // The full claimed size is checked against the file, but at most limit bytes are read.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min(section.size, limit)));
        if (!file_.read(section.offset, bytes.size(), bytes.data()))
            return std::nullopt;
        return bytes;
    }

private:
    SectionTable(const ElfFile& file, bool is64, bool bigEndian)
        : file_(file)
        , is64_(is64)
        , bigEndian_(bigEndian)
    {}

    std::size_t headerSize() const { return is64_ ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr); }

    std::optional<SectionHeader> readHeader(std::uint64_t index) const
    {
        std::array<unsigned char, sizeof(Elf64_Shdr)> raw{};
        // Guards offset_ + index * entrySize_ against wrapping; entrySize_ is non-zero once open
        // succeeded.
        if (index > (UINT64_MAX - offset_) / entrySize_)
            return std::nullopt;
        // Reads only the class's header size even when entries are larger, so any bytes past it
        // are ignored.
        if (!file_.read(offset_ + index * entrySize_, headerSize(), raw.data()))
            return std::nullopt;
        const FieldReader fields(raw.data(), bigEndian_);
        SectionHeader header;
        if (is64_) {
            header.name = fields.get(offsetof(Elf64_Shdr, sh_name), 4);
            header.type = fields.get(offsetof(Elf64_Shdr, sh_type), 4);
            header.offset = fields.get(offsetof(Elf64_Shdr, sh_offset), 8);
            header.size = fields.get(offsetof(Elf64_Shdr, sh_size), 8);
            header.link = fields.get(offsetof(Elf64_Shdr, sh_link), 4);
        } else {
            header.name = fields.get(offsetof(Elf32_Shdr, sh_name), 4);
            header.type = fields.get(offsetof(Elf32_Shdr, sh_type), 4);
            header.offset = fields.get(offsetof(Elf32_Shdr, sh_offset), 4);
            header.size = fields.get(offsetof(Elf32_Shdr, sh_size), 4);
            header.link = fields.get(offsetof(Elf32_Shdr, sh_link), 4);
        }
        return header;
    }

    const ElfFile& file_;
    bool is64_;
    bool bigEndian_;
    std::uint64_t offset_ = 0;
    std::uint64_t entrySize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t nameTableIndex_ = 0;
};

} // namespace

std::string GetProductVersion(const std::filesystem::path& path)
{
    const ElfFile file(path);
    // Size 0 covers a failed open, a file that is not regular and an empty file.
    if (file.size() == 0)
        return {};
    const std::optional<SectionTable> sections = SectionTable::open(file);
    if (!sections)
        return {};
    const std::optional<SectionHeader> record = sections->find(kProductVersionSection);
    if (!record)
        return {};
    const std::optional<std::vector<unsigned char>> bytes =
        sections->contents(*record, kMaxRecordSize);
    if (!bytes)
        return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The version is what follows kProductVersionMarker, cut at the first NUL, or all remaining
    // bytes read when there is none.
    if (!text.starts_with(kProductVersionMarker))
        return {};
    const std::string_view version = text.substr(kProductVersionMarker.size());
    return std::string(version.substr(0, version.find('\0')));
}

std::string versionTagFromProductVersion(std::string_view productVersion)
{
    // d1: position of the first dot counting from 1 (0 if none); d2 the same
    // within the rest after d1; the tag keeps the first d1 + d2 - 1 characters.
    const auto firstDot = productVersion.find('.');
    const std::size_t d1 = firstDot == std::string_view::npos ? 0 : firstDot + 1;
    const std::string_view rest = productVersion.substr(d1);
    const auto secondDot = rest.find('.');
    const std::size_t d2 = secondDot == std::string_view::npos ? 0 : secondDot + 1;
    const std::size_t kept = d1 + d2 == 0 ? 0 : d1 + d2 - 1;
    std::string tag = "V";
    tag.append(productVersion.substr(0, kept));
    return tag;
}

} // namespace varnel::platform
