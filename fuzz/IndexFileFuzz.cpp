// libFuzzer target for the index file reader: any bytes are either refused or give arrays an
// index can adopt and answer every prefix from, every place's texts included, without reading
// outside them (AddressSanitizer watches every read).
#include "core/table/IndexFile.h"
#include "core/table/PrefixIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace {

using tarvel::core::PrefixIndex;

void readAndUse(std::span<const unsigned char> bytes)
{
    const auto contents = tarvel::core::readIndexBytes(bytes);
    if (!contents) {
        return;
    }
    const PrefixIndex index = PrefixIndex::adopt(contents->arrays, nullptr);
    std::size_t seen = 0;
    for (std::uint32_t prefix = PrefixIndex::kFirstPrefix; prefix <= PrefixIndex::kLastPrefix; ++prefix) {
        for (const std::uint32_t id : index.find(prefix)) {
            if (id >= index.placeCount()) {
                __builtin_trap();
            }
            seen += index.place(id).sec.size();
        }
    }
    for (std::uint32_t id = 0; id < index.placeCount(); ++id) {
        const tarvel::core::PlaceTexts place = index.place(id);
        // Every byte read, so that a text reaching past the file is a read past the bytes.
        for (const std::string_view text : {place.sec, place.city, place.type}) {
            for (const char c : text) {
                seen += static_cast<unsigned char>(c);
            }
        }
    }
    // Kept, so that the reads above are not left out.
    static volatile std::size_t sink;
    sink = seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readAndUse({data, size});
    // Nearly every change to a file breaks its checksum. The same bytes with the checksum made
    // right again reach the checks behind it: the lengths against the arrays, the arrays
    // against each other. The copy has exactly size bytes, so a read past them is caught.
    if (size >= tarvel::core::kIndexHeaderSize) {
        const std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
        std::memcpy(copy.get(), data, size);
        const std::uint64_t checksum = tarvel::core::indexChecksum(
            {copy.get() + tarvel::core::kIndexHeaderSize, size - tarvel::core::kIndexHeaderSize});
        std::memcpy(copy.get() + tarvel::core::kIndexChecksumAt, &checksum, sizeof checksum);
        readAndUse({copy.get(), size});
    }
    return 0;
}
