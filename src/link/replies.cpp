/*
 * Turns the data bytes of an accepted reply frame into the structs of replies.h. Each decoder
 * first checks through carries that the data hold at least the bytes it reads, so the fixed
 * offsets and four-byte spans never reach past the frame. Data index 0 is the byte at frame offset
 * 4. Frequencies are read as packed BCD through the frame codec. decodeTable returns a span into
 * the caller's package, valid only while that package lives.
 */
#include "link/replies.h"

namespace varnel::link {

namespace {

bool carries(const FrameView& frame, std::size_t bytes) noexcept
{
    return frame.data.size() >= bytes;
}

// Callers must already have checked that at + 4 data bytes exist; the carries sizes of 10 and 11
// cover offsets 2 and 6.
std::span<const std::uint8_t, 4> fourAt(const FrameView& frame, std::size_t at) noexcept
{
    return frame.data.subspan(at).first<4>();
}

} // namespace

std::optional<ModelReply> decodeModel(const FrameView& frame) noexcept
{
    if (!carries(frame, 3))
        return std::nullopt;
    return ModelReply{frame.data[0], frame.data[1], frame.data[2]};
}

std::optional<IdReply> decodeId(const FrameView& frame) noexcept
{
    if (!carries(frame, 2))
        return std::nullopt;
    // Data 0x12 0x34 gives ID 0x1234.
    return IdReply{static_cast<std::uint16_t>(frame.data[0] * 256 + frame.data[1])};
}

std::optional<ByteReply> decodeByte(const FrameView& frame) noexcept
{
    if (!carries(frame, 1))
        return std::nullopt;
    return ByteReply{frame.data[0]};
}

std::optional<ChannelRecordReply> decodeChannelRecord(const FrameView& frame) noexcept
{
    if (!carries(frame, 10))
        return std::nullopt;
    // Data byte 0 is the sub-code and byte 1 the channel. Receive bytes 04 91 00 00 read as
    // 4910000 units; minus 4510000 that gives 400000 (4 MHz). A smaller value wraps around.
    return ChannelRecordReply{frame.data[1], BcdToUnits(fourAt(frame, 2)),
                              BcdToUnits(fourAt(frame, 6)) - RxFrequencyOffset};
}

std::optional<ChannelPowerReply> decodeChannelPower(const FrameView& frame) noexcept
{
    if (!carries(frame, 2))
        return std::nullopt;
    return ChannelPowerReply{frame.data[0], frame.data[1]};
}

std::optional<ItemReply> decodeItemResult(const FrameView& frame) noexcept
{
    if (!carries(frame, 1))
        return std::nullopt;
    return ItemReply{(frame.data[0] & item::ResultBit) != 0, 0};
}

std::optional<ItemReply> decodeItemValue(const FrameView& frame) noexcept
{
    if (!carries(frame, 2))
        return std::nullopt;
    return ItemReply{(frame.data[0] & item::ResultBit) != 0, frame.data[1]};
}

std::optional<CurrentBlockReply> decodeCurrentBlock(const FrameView& frame) noexcept
{
    if (!carries(frame, 11))
        return std::nullopt;
    return CurrentBlockReply{frame.data[1], BcdToHz(fourAt(frame, 2)), BcdToHz(fourAt(frame, 6)),
                             frame.data[10]};
}

std::optional<std::span<const std::uint8_t>> decodeTable(const FrameView& frame,
                                                         std::size_t size) noexcept
{
    if (!carries(frame, size))
        return std::nullopt;
    return frame.data.first(size);
}

std::optional<BackupCheckReply> decodeBackupCheck(const FrameView& frame) noexcept
{
    if (!carries(frame, 1))
        return std::nullopt;
    return BackupCheckReply{frame.data[0] == 0xFF};
}

} // namespace varnel::link
