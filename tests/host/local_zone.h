// The local time zone of one host test: TZ set while the test runs and put back as it was
// (set or not) when it ends, so that local times read the same on every machine.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace kelvoran::testing {

class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* saved = ::getenv("TZ")) saved_ = saved;
    Use(zone);
  }
  ~LocalZone() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

  /// Sets another zone for the rest of the test.
  static void Use(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace kelvoran::testing
