// Tests of the host's texts at the crossing: the locale's character set, UTF-8 host texts in
// code page 437, and the escapes and cut of values on standard error.
#include "platform/host/services/host_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <string>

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
