// The DOS file-service contract, compiled into both test binaries: the simulated world and
// the host must give the same results for the same names on the same drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/dos_contract_cases.h"
#include "platform/shell.h"
#include "report/json_report.h"

#ifdef KELVORAN_CONTRACT_HOST
// The suite name is a macro so that the same test bodies report under a different name in each
// binary.
#define DOS_CONTRACT DosContractOnHost
#else
#define DOS_CONTRACT DosContractInSim
#endif

namespace kelvoran::contract {
namespace {

TEST(DOS_CONTRACT, AttributesOfNames) {
  WithContractDrive([] {
    for (const AttributeCase& c : kAttributeCases) {
      SCOPED_TRACE(c.name);
      // Preset to a value other than the archive bit 20h, so a query that reports success without
      // storing the attributes fails the file cases.
      std::uint8_t attributes = 0xEE;
      EXPECT_EQ(FileAttributes(c.name, attributes), c.error);
      if (c.error == kNoError) {
        EXPECT_EQ(attributes, c.attributes);
      }
    }
  });
}

TEST(DOS_CONTRACT, OpenAndReadThrough) {
  WithContractDrive([] {
    for (const OpenCase& c : kOpenCases) {
      SCOPED_TRACE(c.name);
      std::uint16_t handle = 0xBEEF;
      const DosError error = OpenFile(c.name, c.accessAndSharing, handle);
      EXPECT_EQ(error, c.error);
      // Rows that expect an error have a block size of 0 and no handle to read or close.
      if (error != kNoError) continue;
      std::string bytes;
      std::vector<std::uint8_t> buffer(c.block);
      // The bound ends the test if a read never gives 0 bytes.
      for (int reads = 0; reads < 1000; ++reads) {
        std::uint16_t count = 0xBEEF;
        ASSERT_EQ(ReadFile(handle, buffer.data(), c.block, count), kNoError);
        // Checked before the append below, which would run past the buffer on a larger count.
        ASSERT_LE(count, c.block);
        if (count == 0) break;
        // A read gives the whole count until the file ends.
        if (bytes.size() + c.block <= c.bytes.size()) {
          // LA.DAT has 35 bytes, so in blocks of 5 seven reads must be full and the eighth gives
          // 0.
          EXPECT_EQ(count, c.block);
        }
        bytes.append(reinterpret_cast<const char*>(buffer.data()), count);
      }
      EXPECT_EQ(bytes, c.bytes);
      EXPECT_EQ(CloseFile(handle), kNoError);
      EXPECT_EQ(CloseFile(handle), kErrorInvalidHandle);
    }
  });
}

TEST(DOS_CONTRACT, TwoOpensOfOneFileReadApart) {
  WithContractDrive([] {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    ASSERT_EQ(OpenFile("LA.DAT", kOpenReadDenyWrite, first), kNoError);
    // Both opens only read, so the first one's deny-write sharing must not refuse the second.
    ASSERT_EQ(OpenFile("LA.DAT", kOpenReadDenyWrite, second), kNoError);
    EXPECT_NE(first, second);
    std::uint8_t byte = 0;
    std::uint16_t count = 0;
    ASSERT_EQ(ReadFile(first, &byte, 1, count), kNoError);
    ASSERT_EQ(ReadFile(first, &byte, 1, count), kNoError);
    ASSERT_EQ(ReadFile(second, &byte, 1, count), kNoError);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(byte, '0');
    EXPECT_EQ(CloseFile(first), kNoError);
    EXPECT_EQ(CloseFile(second), kNoError);
  });
}

TEST(DOS_CONTRACT, StationOfEachConnection) {
  WithContractDrive([] {
    for (const ConnectionCase& c : kConnectionCases) {
      SCOPED_TRACE(c.number);
      const ConnectionStation station = StationOfConnection(c.number);
      EXPECT_EQ(station.clusterNode, c.clusterNode);
      EXPECT_EQ(station.address, c.address);
      EXPECT_EQ(station.terminals, c.terminals);
    }
    for (const std::uint8_t none : {std::uint8_t{99}, std::uint8_t{0}}) {
      const ConnectionStation station = StationOfConnection(none);
      EXPECT_EQ(station.clusterNode, std::nullopt);
      EXPECT_TRUE(station.address.empty() && station.terminals.empty());
    }
  });
}

TEST(DOS_CONTRACT, JsonReportIsOneWriteOfStandardOutput) {
  WithContractDrive([] {
    ReportFacts facts;
    facts.user = "JOE";
    facts.connection = 5;
    facts.otherCount = 1;
    ReportStation& station = facts.stations.emplace_back();
    station.connection = 3;
    station.origin = StationOfConnection(3);
    JsonReportPrinter printer;
    const std::string output = StandardOutputOf([&] { printer.OnRunEnd({}, facts); });
    std::string line = JsonReportLine(facts);
    line.insert(line.size() - 1, "\r");
    EXPECT_EQ(output, line);
    EXPECT_NE(output.find(R"("cluster_node":1,"address":"10.0.0.7",)"), std::string::npos)
        << output;
  });
}

TEST(DOS_CONTRACT, ExpandedNames) {
  WithContractDrive([] {
    for (const ExpandCase& c : kExpandCases) {
      SCOPED_TRACE(c.name);
      // The names need not exist on the drive, and a \"..\" at the root stays there:
      // \\a\\..\\..\\b gives C:\\B.
      EXPECT_EQ(ExpandFileName(c.name), c.full);
    }
  });
}

}  // namespace
}  // namespace kelvoran::contract
