// The bindery name of a source's user name: a name whose code page 437 form a request can carry
// is that form, a longer one becomes a short form of its own, made with the digest of the name
// as its source wrote it, so that it matches its own connections and no one else's; and the
// digest the short form is made with, against published values.
#include "platform/server/bindery_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/shell.h"

namespace kelvoran::server {
namespace {

constexpr std::size_t kPrefix = 26;

/// The bindery name of an ASCII name, whose code page 437 form is the name itself.
std::string BinderyNameOf(const std::string& name) {
  return server::BinderyNameOf(name, name);
}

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
  for (const std::string& name :
       {std::string("joe"), std::string(46, 'u'), std::string(47, 'u'), std::string("a~b")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(BinderyNameOf(name), name);
  }
  // The code page's form is the name: "müller" is 81h for its ü, whatever the source wrote.
  EXPECT_EQ(server::BinderyNameOf("m\x81ller", "m\xC3\xBCller"), "m\x81ller");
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

// The short form reads as the name's code page 437 form, its first 26 bytes, and is made with
// the digest of the name as the source wrote it: two names that the code page writes alike
// ("????" for four letters it lacks) have short forms of their own; one name always the same.
TEST(BinderyName, ShortFormReadsAsTheCodePageFormAndIsTheNamesOwn) {
  const std::string yuri = "\xD1\x8E\xD1\x80\xD0\xB8\xD0\xB9";   // юрий
  const std::string fchiy = "\xD1\x84\xD1\x87\xD0\xB8\xD0\xB9";  // фчий
  const std::string form = ShortFormOf("????", yuri);
  EXPECT_EQ(form, "????~" + NameDigestHex(yuri).substr(0, 20));
  EXPECT_NE(ShortFormOf("????", fchiy), form);
  EXPECT_EQ(ShortFormOf("????", yuri), form);
  // A long readable part is cut at 26 bytes: each byte is one character of the code page.
  const std::string accents(50, '\x82');
  EXPECT_EQ(server::BinderyNameOf(accents, std::string(50, 'x')).substr(0, kPrefix + 1),
            std::string(kPrefix, '\x82') + "~");
  EXPECT_TRUE(IsShortForm(server::BinderyNameOf(accents, "any")));
}

}  // namespace
}  // namespace kelvoran::server
