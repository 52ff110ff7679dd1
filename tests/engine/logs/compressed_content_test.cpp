// Compressed files read as their content, through the file a log is read
// from: every format, every way of reaching a byte, and files that break
// off, are damaged or expand beyond reason.
#include "engine/logs/compressed_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/logs/decoder_memory.h"
#include "engine/logs/file_access.h"
#include "support/compressed_text.h"
#include "support/test_support.h"

namespace tf {
namespace {

using test::Compressed;

constexpr Compression kFormats[] = {Compression::kGzip, Compression::kBzip2, Compression::kXz,
                                    Compression::kZstd};

// Log lines enough for several of the reader's blocks and more than a
// pass keeps behind it, each one different.
std::string LogText() {
  std::string text;
  for (int i = 0; text.size() < 700 * 1024; ++i) {
    text += "192.0.2." + std::to_string(i % 250) + " - - [07/Jan/2007:10:00:00 +0000] \"GET /p" +
            std::to_string(i) + ".htm HTTP/1.1\" 200 " + std::to_string(i * 7) + "\n";
  }
  return text;
}

// Reads the file to its end in blocks of `block` bytes.
std::string ReadAll(ReadOnlyFile& file, std::size_t block = 128 * 1024) {
  std::string content, buffer(block, '\0');
  for (long n; (n = file.Read(buffer.data(), buffer.size())) > 0;) content.append(buffer.data(), static_cast<std::size_t>(n));
  return content;
}

std::string ReadAt(const ReadOnlyFile& file, std::int64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  long n = file.ReadAt(offset, bytes.data(), size);
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

class CompressedContentTest : public testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    std::string path = dir_.File("log-" + std::to_string(++files_));
    test::WriteFile(path, bytes);
    return path;
  }
  test::TempDir dir_;
  int files_ = 0;
};

TEST(DecoderMemoryTest, SharesDrawOnOneBudgetAndGiveItBackWhenTheyEnd) {
  DecoderMemory memory(1000);
  {
    DecoderShare first(memory), second(memory);
    void* block = first.Allocate(600);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(memory.held(), 600);
    EXPECT_FALSE(second.Take(500));
    EXPECT_EQ(second.shortage(), MemoryShortage::kInUse) << "it fits once the first is done";
    EXPECT_EQ(second.Allocate(1001), nullptr);
    EXPECT_EQ(second.shortage(), MemoryShortage::kBeyondLimit) << "no file may need more";
    first.Free(block);
    second.ClearShortage();
    EXPECT_TRUE(second.Take(500));
    EXPECT_TRUE(first.Take(300));
    EXPECT_EQ(first.shortage(), MemoryShortage::kNone);
  }
  EXPECT_EQ(memory.held(), 0) << "every share gives back all it holds";
}

TEST(CompressionOfTest, FirstBytesTellTheFormat) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view first;
    Compression expected;
  } cases[] = {
      {"\x1f\x8b\x08\x00"sv, Compression::kGzip},
      {"\x1f\x8b\x07\x00"sv, Compression::kNone},  // no deflate: no gzip member
      {"BZh91AY&SY\x01"sv, Compression::kBzip2},
      {"BZh9 - - [07/Jan/2007"sv, Compression::kNone},  // a line that begins so
      {"\xfd" "7zXZ\0\0"sv, Compression::kXz},
      {"\x28\xb5\x2f\xfd\x20"sv, Compression::kZstd},
      {"192.0.2.1 - - [07/Jan"sv, Compression::kNone},
      {""sv, Compression::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(CompressionOf(c.first), c.expected) << c.first;
}

TEST_F(CompressedContentTest, EveryFormatReadsAsItsContentHoweverItIsReached) {
  const std::string text = LogText();
  for (Compression format : kFormats) {
    SCOPED_TRACE(std::string(CompressionName(format)));
    // Two members (streams, frames) one after the other are one content,
    // as a log compressed in pieces and joined is.
    const std::string half = text.substr(0, text.size() / 2);
    const std::string path =
        Write(Compressed(format, half) + Compressed(format, text.substr(half.size())));
    ReadOnlyFile file;
    ASSERT_EQ(file.Open(path), 0);
    EXPECT_EQ(file.compression(), format);
    EXPECT_EQ(ReadAll(file), text);
    EXPECT_EQ(file.cut(), ContentCut::kNone);
    EXPECT_EQ(file.StoredBytesRead(0), static_cast<std::int64_t>(test::ReadFile(path).size()));

    // Back to the start, to a place behind and to one ahead, and reads
    // elsewhere that leave the reading where it was.
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    for (std::int64_t offset : {std::int64_t{0}, size - 5000, std::int64_t{1000}, size / 2 + 3}) {
      ASSERT_TRUE(file.Seek(offset)) << offset;
      EXPECT_EQ(ReadAt(file, 10, 100), text.substr(10, 100));
      EXPECT_EQ(ReadAt(file, size - 4096, 8192), text.substr(text.size() - 4096)) << "cut at the end";
      std::string next(300, '\0');
      ASSERT_EQ(file.Read(next.data(), next.size()), 300);
      EXPECT_EQ(next, text.substr(static_cast<std::size_t>(offset), 300)) << offset;
    }
    EXPECT_EQ(file.Size(), size);
    EXPECT_FALSE(file.Seek(size + 1));
  }
}

// Decoders that each need most of the budget: a second file open beside
// the first gets none and ends as a file for later, and reads once the
// first has closed; a file with memory for one decoder only reads at any
// offset with that one, and goes on reading where it stood.
TEST_F(CompressedContentTest, OpenFilesShareTheProcesssDecoderMemory) {
  const std::string text = LogText();
  const std::string xz = test::XzAskingForDictionary(text, 192u << 20);
  const std::string first_path = Write(xz), second_path = Write(xz);
  ReadOnlyFile second;
  {
    ReadOnlyFile first;
    ASSERT_EQ(first.Open(first_path), 0);
    std::string head(1000, '\0');
    ASSERT_EQ(first.Read(head.data(), head.size()), 1000);
    const std::int64_t size = static_cast<std::int64_t>(text.size());
    EXPECT_EQ(ReadAt(first, size - 100, 100), text.substr(text.size() - 100));
    EXPECT_EQ(first.Size(), size);
    EXPECT_TRUE(ReadAll(first) == text.substr(1000)) << "the reading goes on where it stood";
    EXPECT_EQ(first.cut(), ContentCut::kNone);

    ASSERT_EQ(second.Open(second_path), 0);
    EXPECT_EQ(ReadAll(second), "");
    EXPECT_EQ(second.cut(), ContentCut::kMemoryInUse);
  }
  ASSERT_EQ(second.Open(second_path), 0);
  EXPECT_TRUE(ReadAll(second) == text);
  EXPECT_EQ(second.cut(), ContentCut::kNone);
  second.Close();
  EXPECT_EQ(DecoderMemory::Process().held(), 0);
}

// A file that breaks off (a copy cut short, a disk that filled) or whose
// bytes are damaged reads up to where it can and ends; the file tells.
TEST_F(CompressedContentTest, DamagedFileEndsAtItsDamage) {
  const std::string text = LogText();
  for (Compression format : kFormats) {
    SCOPED_TRACE(std::string(CompressionName(format)));
    const std::string whole = Compressed(format, text);
    std::string flipped = whole;
    for (std::size_t i = whole.size() / 2; i < whole.size() / 2 + 64; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    const struct {
      const char* name;
      std::string bytes;
      bool prefix;  // what is read is the text's beginning
    } cases[] = {
        {"broken off", whole.substr(0, whole.size() / 2), true},
        {"header only", whole.substr(0, 12), true},
        {"damaged in the middle", flipped, false},
        {"followed by other bytes", whole + "not compressed\n", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ReadOnlyFile file;
      ASSERT_EQ(file.Open(Write(c.bytes)), 0);
      std::string content = ReadAll(file);
      EXPECT_TRUE(file.cut() == ContentCut::kDamage || (format == Compression::kZstd && !c.prefix))
          << "zstd frames without a checksum may not tell";
      if (c.prefix) {
        EXPECT_LT(content.size(), text.size());
        EXPECT_EQ(content, text.substr(0, content.size()));
      }
      EXPECT_EQ(file.Read(content.data(), 1), 0) << "it stays at its end";
    }
  }
}

// A small file of a huge content (a decompression bomb) is read in
// bounded memory, and only as far as a log could reach beyond its last
// record, in every format: whatever the records before it (a log, here)
// compressed to, and though deflate's best is about 1,032 to one.
TEST_F(CompressedContentTest, ContentBeyondAnyLogIsCutShort) {
  const std::string records = LogText();
  const std::string zeros(1 << 20, '\0');
  constexpr int kZeroMembers = 128;
  constexpr std::int64_t kAllowance = 64 << 20;
  for (Compression format : kFormats) {
    SCOPED_TRACE(std::string(CompressionName(format)));
    // The zeros as members (streams, frames) of one MiB each, made once.
    std::string bomb = Compressed(format, records);
    const std::string member = Compressed(format, zeros);
    for (int i = 0; i < kZeroMembers; ++i) bomb += member;
    ReadOnlyFile file;
    ASSERT_EQ(file.Open(Write(bomb)), 0);
    file.RecordsUpTo(static_cast<std::int64_t>(records.size()));
    std::int64_t beyond = -static_cast<std::int64_t>(records.size());
    std::vector<char> buffer(128 * 1024);
    for (long n; (n = file.Read(buffer.data(), buffer.size())) > 0;) beyond += n;
    EXPECT_EQ(file.cut(), ContentCut::kExpansionLimit);
    EXPECT_GE(beyond, kAllowance);
    EXPECT_LT(beyond, static_cast<std::int64_t>(kZeroMembers) << 20);
  }
}

}  // namespace
}  // namespace tf
