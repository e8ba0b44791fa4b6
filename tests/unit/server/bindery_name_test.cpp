// The bindery name of a source's user name: a name that a request can carry stays as it is, a
// longer one becomes a short form of its own, so that it matches its own connections and no one
// else's; and the digest the short form is made with, against published values.
#include "platform/server/bindery_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/shell.h"

namespace kelvoran::server {
namespace {

constexpr std::size_t kPrefix = 26;

bool IsShortForm(const std::string& name) {
  if (name.size() > kLongestObjectName || name.size() < 21) return false;
  const std::string digits = name.substr(name.size() - 20);
  return name[name.size() - 21] == '~' &&
         digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(BinderyName, DigestOfPublishedTexts) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {std::string(1000, 'a'), "41EDECE42D63E8D9BF515A9BA6932E1C20CBC9F5A5D134645ADB5DB1B9737EA3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(NameDigestHex(c.text), c.digest);
  }
}

TEST(BinderyName, NamesARequestCarriesStayAsTheyAre) {
  for (const std::string& name : {std::string("joe"), std::string(46, 'u'), std::string(47, 'u'),
                                  std::string("m\xC3\xBCller"), std::string("a~b")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(BinderyNameOf(name), name);
  }
}

TEST(BinderyName, LongerNamesBecomeAShortFormOfTheirOwn) {
  struct Case {
    const char* name;
    std::string login;
    std::string form;
  } cases[] = {
      {"48 bytes", std::string(48, 'U'), std::string(kPrefix, 'U') + "~3E618007BCD9DECB9AFF"},
      {"55 bytes, a login name of a directory",
       "first.last@corp.example.com.very-long-subdomain.example",
       "first.last@corp.example.co~391C25ED3B9D84302D2D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BinderyNameOf(c.login), c.form);
    EXPECT_EQ(BinderyNameOf(c.login), BinderyNameOf(std::string(c.login)));
  }
  for (std::size_t length : {48u, 56u, 100u, 255u, 1000u}) {
    SCOPED_TRACE(length);
    const std::string form = BinderyNameOf(std::string(length, 'x'));
    EXPECT_EQ(form.size(), kLongestObjectName);
    EXPECT_TRUE(IsShortForm(form)) << form;
    EXPECT_EQ(form.substr(0, kPrefix), std::string(kPrefix, 'x'));
  }
}

// Two users whose names share their first 47 bytes, or a name and the first 47 bytes of it,
// never have the same bindery name.
TEST(BinderyName, NamesThatShareTheirFirst47BytesStayApart) {
  const std::string common(47, 'n');
  const std::string names[] = {common, common + "a", common + "b", common + "ab",
                               common + std::string(208, 'z')};
  std::set<std::string> forms;
  for (const std::string& name : names) forms.insert(BinderyNameOf(name));
  EXPECT_EQ(forms.size(), std::size(names));
}

// A name that already looks like a short form is given one of its own too, so that nobody can
// take a login name equal to another user's short form.
TEST(BinderyName, ANameThatLooksLikeAShortFormIsMadeOneOfItsOwn) {
  const std::string longName(60, 'v');
  const std::string lookalike = BinderyNameOf(longName);
  ASSERT_TRUE(IsShortForm(lookalike));
  EXPECT_NE(BinderyNameOf(lookalike), lookalike);
  EXPECT_TRUE(IsShortForm(BinderyNameOf(lookalike)));
  const std::string shortLookalike = "v~" + lookalike.substr(lookalike.size() - 20);
  EXPECT_NE(BinderyNameOf(shortLookalike), shortLookalike);
  // Lower-case digits are no short form: such a name stays.
  EXPECT_EQ(BinderyNameOf("v~0123456789abcdef0123"), "v~0123456789abcdef0123");
}

// The readable part of a short form never ends inside a UTF-8 character.
TEST(BinderyName, ShortFormKeepsWholeUtf8Characters) {
  const std::string ue = "\xC3\xBC";                              // ü, two bytes
  const std::string name = "m" + ue + ue + std::string(60, 'u');  // ü ends at byte 5
  std::string odd = "x";
  for (int i = 0; i < 30; ++i) odd += ue;  // the 26th byte is the first of a ü
  const std::string form = BinderyNameOf(odd);
  EXPECT_TRUE(IsShortForm(form)) << form;
  EXPECT_EQ(
      form.substr(0, form.size() - 21), "x" + [&] {
        std::string twelve;
        for (int i = 0; i < 12; ++i) twelve += ue;
        return twelve;
      }());
  EXPECT_EQ(BinderyNameOf(name).substr(0, kPrefix), name.substr(0, kPrefix));
}

}  // namespace
}  // namespace kelvoran::server
