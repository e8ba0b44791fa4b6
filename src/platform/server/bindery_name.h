// The bindery name of a user whose name comes from a source of connections (the host's login
// sessions): the name in code page 437 when a request can carry it, else a short form of its
// own. A request carries at most 47 characters of a name, so two users whose names share their
// first 47 bytes would see each other's connections, and a user with a longer name none of their
// own when the server compared the whole name; a name that code page 437 cannot write has no
// bytes of its own there at all. The short form keeps the name's beginning to read and ends in a
// digest of the whole name as its source wrote it, as a long file name has a short alias on DOS:
// "first.last@corp.example.co~391C25ED3B9D84302D2D".
#pragma once

#include <string>
#include <string_view>

namespace kelvoran::server {

/// The bindery name of a user whose name a source of connections gives: `dosName`, the name in
/// code page 437, itself when it has at most 47 bytes and does not end like a short form;
/// otherwise ShortFormOf(dosName, name). `name` is the name as the source wrote it (a host's
/// login name in UTF-8), whose digest makes the short form. Where no other name has the same
/// code page 437 form, different names give different bindery names but for a collision of 80
/// bits of the digest; a name that ends in '~' and 20 such digits is given a short form too, so
/// that no name equals another one's short form.
std::string BinderyNameOf(std::string_view dosName, std::string_view name);

/// The short form of a name: the first 26 bytes of `readable` (the name in code page 437), '~'
/// and the first 20 hexadecimal digits (upper case) of NameDigestHex of `name`, the name as its
/// source wrote it: at most 47 bytes, and the same only for the same `name`.
std::string ShortFormOf(std::string_view readable, std::string_view name);

/// The SHA-256 digest of the bytes, as 64 hexadecimal digits in upper case.
std::string NameDigestHex(std::string_view bytes);

}  // namespace kelvoran::server
