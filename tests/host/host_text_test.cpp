// Tests of the host's texts at the crossing: the locale's character set, UTF-8 host texts in
// code page 437, login names as the server's object names (the user's own letters, and names
// that stay apart), descriptions in code page 437, and the escapes and cut of values on
// standard error.
#include "platform/host/services/host_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <set>
#include <string>
#include <vector>

#include "format/dos_glyphs.h"
#include "format/text.h"
#include "format/text_helpers.h"
#include "platform/server/bindery_name.h"

namespace kelvoran::host {
namespace {

TEST(HostText, LocaleSaysUtf8AsTheCLibraryDecides) {
  struct Case {
    const char* name;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {"none set", nullptr, nullptr, nullptr, false},
      {"LANG alone", nullptr, nullptr, "C.UTF-8", true},
      {"lower case without a dash", nullptr, nullptr, "C.utf8", true},
      {"C", nullptr, nullptr, "C", false},
      {"LC_CTYPE before LANG", nullptr, "C", "C.UTF-8", false},
      {"LC_ALL before both", "C.UTF-8", "C", "POSIX", true},
      {"LC_ALL=C wins over a UTF-8 LANG", "C", nullptr, "C.UTF-8", false},
      {"an empty variable counts as unset", "", "", "C.UTF-8", true},
      // A name that says UTF-8 but is no installed locale: the C library keeps the C locale.
      {"a locale that is not installed", "xx_XX.UTF-8", nullptr, nullptr, false},
  };
  const auto put = [](const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("LC_ALL", c.lcAll);
    put("LC_CTYPE", c.lcCtype);
    put("LANG", c.lang);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8);
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(name);
  std::setlocale(LC_CTYPE, "C");
}

TEST(HostText, Utf8TextBecomesCodePage437) {
  struct Case {
    const char* name;
    std::string text;
    std::string dos;
  } cases[] = {
      {"ASCII unchanged", "-FF:\\ZUZUZERE\\LA.DAT", "-FF:\\ZUZUZERE\\LA.DAT"},
      {"accented letters", "-Ff:\\bäro\\la.dat MÜLLER",
       "-Ff:\\b\x84ro\\la.dat M\x9A"
       "LLER"},
      {"box drawing and Greek", "│ß", "\xB3\xE1"},
      {"no such character", "€ 日本 \u009B", "? ?? ?"},
      {"invalid UTF-8 passes unchanged", "b\x84ro \xC3(", "b\x84ro \xC3("},
      {"invalid and valid mixed", "\xFFä", "\xFF\x84"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DosTextOfUtf8(c.text), c.dos);
  }
}

/// The greeting's name as a UTF-8 terminal and --output=text show it: the object name with the
/// program's case rules (CapitalizeName, the code page's own table), drawn as the report's
/// lines are.
std::string Greeted(const std::string& objectName) {
  return DrawDosLine(CapitalizeName(LongText(objectName)).View(), GlyphSet::kUtf8);
}

/// The short form that a login name is given: its code page 437 form's first 26 bytes, '~' and
/// the digest of the name's own bytes.
std::string ShortForm(const std::string& readable, const std::string& login) {
  return readable.substr(0, 26) + "~" + server::NameDigestHex(login).substr(0, 20);
}

/// A short form as it is greeted: its readable part as given, '~' and the digest's digits in
/// lower case.
std::string GreetedShortForm(const std::string& readable, const std::string& login) {
  std::string digits = server::NameDigestHex(login).substr(0, 20);
  for (char& c : digits) c = static_cast<char>(LowerChar(static_cast<std::uint8_t>(c)));
  return readable + "~" + digits;
}

// A login name that code page 437 writes is its bytes there, so the case rules act on its
// letters: "håkon" is greeted "Håkon" (its UTF-8 second byte A5h was once taken for the code
// page's "Ñ" and lowered to "ñ"'s A4h). Any other name is a short form that shows no letter it
// does not have.
TEST(LoginName, TheCodePageWritesTheUsersOwnLetters) {
  struct Case {
    const char* name;
    std::string login;
    std::string objectName;
    std::string greeted;
  } cases[] = {
      {"ASCII", "joe", "joe", "Joe"},
      {"a ring", "h\u00E5kon", "h\x86kon", "H\u00E5kon"},
      {"a ring in capitals", "H\u00C5KON", "H\x8FKON", "H\u00E5kon"},
      {"an acute accent", "kv\u00E9user", "kv\x82user", "Kv\u00E9user"},
      {"an umlaut", "m\u00FCller", "m\x81ller", "M\u00FCller"},
      {"an accent at the end", "jos\u00E9", "jos\x82", "Jos\u00E9"},
      {"sharp s and Greek", "stra\u00DF\u03C0", "stra\xE1\xE3", "Stra\u00DF\u03C0"},
      // The code page's capital of "é" has no accent: its own case rule, on its own letter.
      {"an accented first letter", "\u00E9lodie", "\x82lodie", "Elodie"},
      {"47 characters, more bytes", std::string(46, 'u') + "\u00E9", std::string(46, 'u') + "\x82",
       "U" + std::string(45, 'u') + "\u00E9"},
      // Letters the code page lacks, control characters and bytes that are not UTF-8.
      {"Cyrillic", "\u044E\u0440\u0438\u0439", ShortForm("????", "\u044E\u0440\u0438\u0439"),
       GreetedShortForm("????", "\u044E\u0440\u0438\u0439")},
      {"a capital the code page lacks", "\u00C0lvaro", ShortForm("?lvaro", "\u00C0lvaro"),
       GreetedShortForm("?lvaro", "\u00C0lvaro")},
      {"CR LF from a login program", "ev\r\nil", ShortForm("ev??il", "ev\r\nil"),
       GreetedShortForm("Ev??il", "ev\r\nil")},
      {"a character cut short", "ab\xC3", ShortForm("ab?", "ab\xC3"),
       GreetedShortForm("Ab?", "ab\xC3")},
      // E1h A0h A0h would be drawn as one UTF-8 character, U+1800: the E1h becomes '?'.
      {"bytes that read as UTF-8", "stra\u00DF\u00E1\u00E1",
       ShortForm("stra?\xA0\xA0", "stra\u00DF\u00E1\u00E1"),
       GreetedShortForm("Stra?\u00E1\u00E1", "stra\u00DF\u00E1\u00E1")},
      {"48 characters", std::string(47, 'u') + "\u00E9",
       ShortForm(std::string(26, 'u'), std::string(47, 'u') + "\u00E9"),
       GreetedShortForm("U" + std::string(25, 'u'), std::string(47, 'u') + "\u00E9")},
      {"a name like a short form", "x~0123456789ABCDEF0123",
       ShortForm("x~0123456789ABCDEF0123", "x~0123456789ABCDEF0123"),
       GreetedShortForm("X~0123456789abcdef0123", "x~0123456789ABCDEF0123")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string objectName = ObjectNameOfLogin(c.login);
    EXPECT_EQ(objectName, c.objectName);
    EXPECT_LE(objectName.size(), 47u);
    for (char byte : objectName) {
      EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F) << objectName;
    }
    EXPECT_EQ(Greeted(objectName), c.greeted);
  }
}

/// A UTF-8 text that is drawn as these code page 437 bytes: each byte's glyph.
std::string GlyphsOf(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) AppendUtf8(text, DosGlyph(static_cast<std::uint8_t>(byte)));
  return text;
}

// Different login names never share an object name, so that nobody sees another user's
// sessions as their own: names that differ only in case, names that the code page writes
// alike, names whose code page form is another's short form, names that share their first 47
// bytes or characters.
TEST(LoginName, DifferentNamesStayApart) {
  const std::string yuri = "\u044E\u0440\u0438\u0439";
  const std::string longAccented = "h\u00E5kon." + std::string(50, 'x');
  const std::string common(47, 'n');
  std::vector<std::string> names = {
      // Pairs of case.
      "ann", "Ann", "ANN", "\u00E5sa", "\u00C5sa", "\u00C5SA", yuri, "\u042E\u0420\u0418\u0419",
      // Written alike: four letters the code page lacks, controls and '?', a cut character.
      "\u0444\u0447\u0438\u0439", "????", "ev\r\nil", "ev\t\til", "ev??il", "ab\xC3", "ab?",
      "stra\u00DF\u00E1\u00E1", "stra?\u00E1\u00E1",
      // Another's short form as a name, in ASCII and as the glyphs of its code page bytes.
      ObjectNameOfLogin(yuri), longAccented, GlyphsOf(ObjectNameOfLogin(longAccented)),
      // The first 47 bytes, or characters, in common.
      common, common + "a", common + "b", std::string(46, 'u') + "\u00E9",
      std::string(46, 'u') + "\u00E8", std::string(47, 'u') + "\u00E9"};
  std::set<std::string> objectNames;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string objectName = ObjectNameOfLogin(name);
    EXPECT_EQ(ObjectNameOfLogin(name), objectName) << "one name, one object name";
    objectNames.insert(objectName);
  }
  EXPECT_EQ(objectNames.size(), names.size());
}

// Descriptions keep what the code page writes and show '?' for the rest, counted and cut in
// characters of the code page.
TEST(HostText, DescriptionsKeepTheCodePagesCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t most;
    std::string description;
  } cases[] = {
      {"a share", "Donn\u00E9es", 60,
       "Donn\x82"
       "es"},
      {"letters it lacks", "\u0434\u0430\u043D\u0456", 60, "????"},
      {"controls and bytes that are not UTF-8", "a\x1B[1m\x7F\xFF\xC3", 60, "a?[1m???"},
      {"cut in characters", "\u00E9\u00E9\u00E9", 2, "\x82\x82"},
      {"bytes that read as UTF-8", "\u255F\u00E9x", 60, "?\x82x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DosDescriptionOfUtf8(c.text, c.most), c.description);
  }
  EXPECT_EQ(DosLengthOfUtf8("Donn\u00E9es \xFF\xC3"), 10u);
}

TEST(HostText, MessagesEscapeControlsAndStrayBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string escaped;
  } cases[] = {
      {"plain text and backslashes", "C:\\WORK\\OLD", "C:\\WORK\\OLD"},
      {"UTF-8 letters", "MÜLLER €", "MÜLLER €"},
      {"C0 controls and DEL", "\x1b]0;X\x07\t\n\x7f" + std::string(1, '\0'),
       "\\x1B]0;X\\x07\\x09\\x0A\\x7F\\x00"},
      {"C1 controls as UTF-8", "\u009B6n\u0085", "\\xC2\\x9B6n\\xC2\\x85"},
      {"bidirectional controls", "a\u202Eb\u2066c\u2069d\u202A",
       "a\\xE2\\x80\\xAEb\\xE2\\x81\\xA6c\\xE2\\x81\\xA9d\\xE2\\x80\\xAA"},
      {"direction marks", "\u200E1\u200F2\u061C3", "\\xE2\\x80\\x8E1\\xE2\\x80\\x8F2\\xD8\\x9C3"},
      {"line and paragraph separators", "a\u2028b\u2029", "a\\xE2\\x80\\xA8b\\xE2\\x80\\xA9"},
      {"their neighbours are shown", "\u2027\u202F\u2065\u206A\u200D\u2010",
       "\u2027\u202F\u2065\u206A\u200D\u2010"},
      {"bytes that are not UTF-8", "b\x84ro \x9B", "b\\x84ro \\x9B"},
      {"bidirectional controls and separators", "ann\u202Exyz\u2066\u2028",
       "ann\\xE2\\x80\\xAExyz\\xE2\\x81\\xA6\\xE2\\x80\\xA8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string escaped = EscapedForMessage(c.bytes);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(EscapedForMessage(escaped), escaped);
  }
}

// Outside a UTF-8 locale a terminal may take the bytes 80h to 9Fh inside a UTF-8 character
// (9Bh in the E2 95 9B of U+255B) for C1 controls: every byte beyond ASCII is escaped there.
TEST(HostText, MessagesOutsideUtf8EscapeEveryByteBeyondAscii) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string escaped;
  } cases[] = {
      {"plain text", "C:\\WORK", "C:\\WORK"},
      {"a UTF-8 character holding 9Bh",
       "\u255B"
       "2J",
       "\\xE2\\x95\\x9B"
       "2J"},
      {"UTF-8 letters", "M\u00DCLLER", "M\\xC3\\x9CLLER"},
      {"controls and stray bytes", "\x1b[6n \x84", "\\x1B[6n \\x84"},
  };
  ShowMessagesInUtf8(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapedForMessage(c.bytes), c.escaped);
    EXPECT_EQ(QuotedValue(c.bytes), c.escaped);
  }
  ShowMessagesInUtf8(true);
  EXPECT_EQ(EscapedForMessage("MÜLLER"), "MÜLLER");
}

TEST(HostText, QuotedValuesAreCutAtEightyCharacters) {
  const std::string eighty(80, 'x');
  EXPECT_EQ(QuotedValue(eighty), eighty);
  EXPECT_EQ(QuotedValue(eighty + "y"), eighty + "...");
  // A character counts once however many bytes it has, and is never split.
  EXPECT_EQ(QuotedValue(std::string(79, 'x') + "ää"), std::string(79, 'x') + "ä...");
  // An escaped control counts as one character of the value.
  EXPECT_EQ(QuotedValue("\x1b" + std::string(80, 'x')), "\\x1B" + std::string(79, 'x') + "...");
  EXPECT_EQ(QuotedValue(""), "");
}

}  // namespace
}  // namespace kelvoran::host
