// The files the host reads by name for itself (the utmp file, logind's records of sessions):
// each is opened once, at once and without waiting, and only what that open found is checked
// and read, so that nothing put in the file's place between a check and a read (a FIFO with no
// writer, a device) can block the run. Every read is bounded.
#pragma once

#include <cstddef>
#include <string>

namespace kelvoran::host {

/// Opens a host file for reading by its name, with O_RDONLY, O_NONBLOCK, O_NOCTTY and
/// O_CLOEXEC (a symbolic link is followed, as any open does), and checks with fstat that what it
/// opened is a regular file (whose reads never wait). The descriptor, or -1: then `error` is
/// the open's errno, or 0 when what was opened is not a regular file (it has been closed).
int OpenRegularFile(const std::string& path, int& error);

/// The first `most` bytes of a regular host file, opened as OpenRegularFile does: up to the size
/// the open found, or to the end for a file whose size is not known (those of /proc). False
/// when it cannot be opened, is not a regular file or a read fails.
bool ReadRegularFile(const std::string& path, std::size_t most, std::string& text);

}  // namespace kelvoran::host
