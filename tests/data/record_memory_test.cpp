// A file of many short records takes far more memory than its size (each record has its own
// object and three channels); a reader must refuse such a file before it makes a record, not run
// the machine out of memory half-way. The limit is forced small here, so nothing large is made.
#include <gmock/gmock.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/errors.h"
#include "data/fid.h"
#include "data/memory_limit.h"
#include "temp_dir.h"

namespace znmr::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::uint32_t kRecords = 1000;

void appendBigEndian32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

void appendBigEndian16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

// 1000 records of one point each, in each reader's format.
std::string ownData() {
    return std::string(std::size_t{kRecords} * 8, '\0'); // two little-endian floats a point
}

std::string brukerData() {
    return std::string(std::size_t{kRecords} * 8, '\0'); // two int32 a point, no padding
}

std::string varianData() {
    std::string fid;
    // File header: blocks, traces, np, ebytes, tbytes, bbytes, version, status, block headers.
    for (const std::uint32_t v : {kRecords, 1u, 2u, 4u, 8u, 28u + 8u})
        appendBigEndian32(fid, v);
    appendBigEndian16(fid, 0);
    appendBigEndian16(fid, 0x9); // data, float
    appendBigEndian32(fid, 1);
    for (std::uint32_t b = 0; b < kRecords; ++b)
        fid += std::string(28 + 8, '\0');
    return fid;
}

struct ReaderCase {
    const char* name;
    const char* file;
    std::string (*bytes)();
    std::function<void(TFID_2D&, const std::string&)> read;
};

class LimitForTest {
public:
    explicit LimitForTest(std::uint64_t bytes) { setMemoryLimitForTesting(bytes); }
    ~LimitForTest() { setMemoryLimitForTesting(0); }
    LimitForTest(const LimitForTest&) = delete;
    LimitForTest& operator=(const LimitForTest&) = delete;
};

TEST(RecordMemory, ReadersRefuseSetsThatWouldNotFitBeforeMakingARecord) {
    const ReaderCase readers[] = {
        {"own data", "set.sm2d", ownData,
         [](TFID_2D& set, const std::string& fn) { set.Readsm2dFile(fn); }},
        {"Bruker", "ser", brukerData,
         [](TFID_2D& set, const std::string& fn) { set.ReadAvanceDataFile(fn); }},
        {"Varian", "fid", varianData,
         [](TFID_2D& set, const std::string& fn) { set.ReadVnmrDataFile(fn); }},
    };
    for (const ReaderCase& reader : readers) {
        SCOPED_TRACE(reader.name);
        const TempDir dir;
        const std::string fn = dir.write(reader.file, reader.bytes()).string();
        // Some 250 bytes a record of one point: 1000 of them do not fit 100 KiB, but 1 MiB.
        {
            const LimitForTest limit(100 * 1024);
            TFID_2D set(1.0f, 1);
            try {
                reader.read(set, fn);
                ADD_FAILURE() << "read";
            } catch (const FileError& e) {
                EXPECT_THAT(e.what(), StartsWith("Cannot read \"" + fn +
                                                 "\": its 1000 records "
                                                 "would need 0."));
                EXPECT_THAT(e.what(), HasSubstr(" MiB, more than the 0.1 MiB limit (set for "
                                                "testing)."));
            }
            EXPECT_EQ(set.length_2D(), 0u);
        }
        const LimitForTest limit(1024 * 1024);
        TFID_2D set(1.0f, 1);
        reader.read(set, fn);
        EXPECT_EQ(set.length_2D(), kRecords);
    }
}

} // namespace
} // namespace znmr::test
