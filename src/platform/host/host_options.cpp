// The host's own command-line options and their texts.
#include "platform/host/host_options.h"

#include <string_view>

namespace kelvoran::host {

// Splits the arguments into the host's own leading options and the program's words, and supplies
// the help and version texts. The scan runs from the front and stops at the first word it does not
// know; the words are filled in only when the action stays kRun. ChooseSiteFile then ranks the
// parsed site file above the environment's value.
HostOptions ParseHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  constexpr std::string_view kSiteEquals = "--site=";
  std::size_t i = 0;
  // The index outlives the loop to mark where the program's words begin: for "--site a H" it ends
  // at 2, leaving only "H".
  for (; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Stepping past "--" keeps it out of the program's words, while a "--help" after it goes to
    // the program.
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "--help" || word == "--version") {
      options.action = word == "--help" ? HostAction::kHelp : HostAction::kVersion;
      return options;
    }
    if (word == "--site" || word.starts_with(kSiteEquals)) {
      std::string file;
      if (word == "--site") {
        // The next word is taken whatever it looks like, so "--site --help" names a file "--help".
        if (i + 1 < arguments.size()) file = arguments[++i];
      } else {
        file = word.substr(kSiteEquals.size());
      }
      // Catches a final "--site", a bare "--site=" and an empty argument alike.
      if (file.empty()) {
        options.action = HostAction::kError;
        options.error = "kelvoran: --site needs a file name";
        return options;
      }
      // A repeated --site replaces the earlier one.
      options.site = file;
      continue;
    }
    break;
  }
  options.words.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return options;
}

std::optional<std::string> ChooseSiteFile(const HostOptions& options, const char* environment) {
  if (options.site) return options.site;
  if (environment != nullptr && environment[0] != '\0') return std::string(environment);
  return std::nullopt;
}

std::string HostUsageText() {
  return "Usage: kelvoran [--site FILE | --site=FILE] [--help] [--version] [--] [WORD ...]\n"
         "\n"
         "Tells whether the user logged on at this workstation is also logged on at other\n"
         "stations of the file server, and where and since when. The exit status is 0 for\n"
         "no other login, 1 for at least one, 255 when nobody is logged on here.\n"
         "\n"
         "Host options (only before the program's own words):\n"
         "  --site FILE, --site=FILE  the site file describing the workstation's drives and\n"
         "                            the file server\n"
         "  --help                    show this text\n"
         "  --version                 show the version\n"
         "  --                        end of the host options\n"
         "\n"
         "Without --site, the environment variable KELVORAN_SITE names the site file when it\n"
         "is set and not empty. Without a site file, drive C: is the host's root and the\n"
         "host's own login sessions are the file server's connections: this workstation is\n"
         "the session on this terminal (utmp, or systemd-logind when it runs). A site file\n"
         "selects them with [server] source = \"sessions\".\n"
         "\n"
         "The words after the host options are the program's own; 'kelvoran H' shows its\n"
         "help screen with the options CLEAR, VERBOSE, PAUSE, NAG and -Fdrive:\\path\\LA.DAT.\n";
}

std::string HostVersionLine() {
  return "kelvoran 1.1\n";
}

}  // namespace kelvoran::host
