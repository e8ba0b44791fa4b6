// The bindery name of a user whose name comes from a source of connections (the host's login
// sessions): the name itself when a request can carry it, else a short form of its own. A
// request carries at most 47 characters of a name, so two users whose names share their first
// 47 bytes would see each other's connections, and a user with a longer name none of their own
// when the server compared the whole name. The short form keeps the name's beginning to read and
// ends in a digest of the whole name, as a long file name has a short alias on DOS:
// "first.last@corp.example.co~391C25ED3B9D84302D2D".
#pragma once

#include <string>
#include <string_view>

namespace kelvoran::server {

/// The bindery name of a user name: the name itself when it has at most 47 bytes and does not
/// end like a short form; otherwise its short form: its first 26 bytes (fewer when the 26th
/// would end inside a UTF-8 character), '~' and the first 20 hexadecimal digits (upper case) of
/// NameDigestHex of the whole name, at most 47 bytes. Different names give different bindery
/// names but for a collision of 80 bits of the digest; a name that ends in '~' and 20 such
/// digits is given a short form too, so that no name equals another one's short form.
std::string BinderyNameOf(std::string_view name);

/// The SHA-256 digest of the bytes, as 64 hexadecimal digits in upper case.
std::string NameDigestHex(std::string_view bytes);

}  // namespace kelvoran::server
