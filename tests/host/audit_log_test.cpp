// Tests of the audit line of a hook run: what it says for a refusal and for a failure, and that
// no value a client chose can make a line of its own or hide what follows it.
#include "platform/host/services/audit_log.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoran::host {
namespace {

TEST(AuditLine, ARefusalNamesTheOtherStationsAndAFailureItsReason) {
  AuditFacts facts{"ann", "10.0.0.8", "home", {"10.0.0.7 since 2027-01-04 09:05:41"}, ""};
  EXPECT_EQ(AuditLine(facts, 1),
            "refused ann from 10.0.0.8 at share home: logged on at 10.0.0.7 since 2027-01-04 "
            "09:05:41");
  EXPECT_EQ(AuditLine(facts, 0), "");
  EXPECT_EQ(AuditLine(facts, 2), "");
  facts.reason = "kelvoran: /usr/bin/smbstatus did not end within 5 seconds";
  EXPECT_EQ(AuditLine(facts, 255),
            "check failed for ann from 10.0.0.8 at share home: /usr/bin/smbstatus did not end "
            "within 5 seconds");
  facts.share.clear();
  facts.reason.clear();
  EXPECT_EQ(AuditLine(facts, 255), "check failed for ann from 10.0.0.8: no reason given");
  facts.others.assign(23, "10.0.0.9 since 2027-01-04 09:00:00");
  EXPECT_TRUE(AuditLine(facts, 1).ends_with(" and 3 more"));
}

TEST(AuditLine, ValuesAreEscapedAsOnStandardError) {
  const AuditFacts facts{"ann\nkelvoran: refused bob", "10.0.0.8", "a\x1b[2Jb", {}, ""};
  const std::string line = AuditLine(facts, 1);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_NE(line.find("ann\\x0Akelvoran"), std::string::npos) << line;
}

}  // namespace
}  // namespace kelvoran::host
